// "Zorvik.ini", FsSetup's settings string and the settings dialog's logic.
#include <algorithm>
#include <climits>
#include <string>

#include "FileMan/FileMan.h"
#include "Zorvik/Plugin.h"
#include "Zorvik/SettingsDialog.h"
#include "platform/PrivateProfile.h"
#include "platform/SerialDiagnosis.h"
#include "platform/SerialPort.h"

namespace {

constexpr const char* kSection = "FileManager";

TSettingsDialogRunner& DialogRunner() {
  static TSettingsDialogRunner runner;
  return runner;
}

// One key of the settings file: a 32-bit field or a switch of FMState.
struct TSettingKey {
  const char* key;
  int32_t TFileManState::*number;
  bool TFileManState::*flag;
  int def;
};

// In the order in which the keys are written.
const TSettingKey kKeys[] = {
    {"COMPort", &TFileManState::COMPort, nullptr, 1},
    {"BaudRate", &TFileManState::BaudRate, nullptr, 115200},
    {"PIMS", nullptr, &TFileManState::PIMS, 0},
    {"AutoBmpAni", nullptr, &TFileManState::AutoBmpAni, 1},
    {"AutoAniBmp", nullptr, &TFileManState::AutoAniBmp, 1},
    {"AutoMmfMel", nullptr, &TFileManState::AutoMmfMel, 1},
    {"AutoMelMmf", nullptr, &TFileManState::AutoMelMmf, 1},
    {"NewFMMode", nullptr, &TFileManState::NewFMMode, 1},
    {"AddHiddenMidlets", nullptr, &TFileManState::AddHiddenMidlets, 1},
};

// The switches that FsSetup's settings string may set (AddHiddenMidlets may not).
struct TSwitchKey {
  const char* key;  // lower case
  bool TFileManState::*flag;
};
const TSwitchKey kSwitches[] = {
    {"pims", &TFileManState::PIMS},           {"autobmpani", &TFileManState::AutoBmpAni},
    {"autoanibmp", &TFileManState::AutoAniBmp}, {"autommfmel", &TFileManState::AutoMmfMel},
    {"automelmmf", &TFileManState::AutoMelMmf}, {"newfmmode", &TFileManState::NewFMMode},
};

std::string LowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

}  // namespace

int32_t ReadDecimal(const std::string& text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > static_cast<int64_t>(INT32_MAX) + 1) value = static_cast<int64_t>(INT32_MAX) + 1;
  }
  if (negative) value = -value;
  return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

void ApplySettingsString(const std::string& settings) {
  size_t start = 0;
  while (start <= settings.size()) {
    size_t end = settings.find(',', start);
    if (end == std::string::npos) end = settings.size();
    const std::string item = settings.substr(start, end - start);
    const size_t eq = item.find('=');
    if (eq != std::string::npos) {
      const std::string key = LowerAscii(item.substr(0, eq));
      const bool on = ReadDecimal(item.substr(eq + 1)) != 0;
      for (const TSwitchKey& s : kSwitches)
        if (key == s.key) FMState.*s.flag = on;
    }
    start = end + 1;
  }
}

void LoadSettings() {
  if (!UseIniFile) return;
  const std::string file = SettingsFilePath();
  for (const TSettingKey& k : kKeys) {
    const int v = platform::GetPrivateProfileInt(kSection, k.key, k.def, file);
    if (k.number)
      FMState.*k.number = v;
    else
      FMState.*k.flag = v != 0;
  }
}

void SaveSettings() {
  if (!UseIniFile) return;
  const std::string file = SettingsFilePath();
  for (const TSettingKey& k : kKeys) {
    const std::string v =
        k.number ? std::to_string(FMState.*k.number) : std::string(FMState.*k.flag ? "1" : "0");
    platform::WritePrivateProfileString(kSection, k.key, v, file);
  }
}

TSettingsDialogRunner SetSettingsDialogRunner(TSettingsDialogRunner runner) {
  TSettingsDialogRunner previous = std::move(DialogRunner());
  DialogRunner() = std::move(runner);
  return previous;
}

namespace {

TSettingsDialogContent DialogContent() {
  TSettingsDialogContent c;
  // The configured port is listed (and selected) even when nothing answers
  // to it now, so that the dialog never opens with an empty port field.
  for (int n = 1; n <= 255; ++n) {
    const bool exists = platform::ComPortExists(n);
    if (!exists && n != FMState.COMPort) continue;
    if (n == FMState.COMPort) c.PortIndex = static_cast<int>(c.Ports.size());
    c.Ports.push_back(exists ? platform::ComPortLabel(n) : "COM" + std::to_string(n) + "  (нет устройства)");
  }
  for (const char* s : kSpeedItems) {
    if (std::to_string(FMState.BaudRate) == s) c.SpeedIndex = static_cast<int>(c.Speeds.size());
    c.Speeds.push_back(s);
  }
  c.Boxes = {FMState.PIMS,       FMState.NewFMMode,  FMState.AutoBmpAni,      FMState.AutoAniBmp,
             FMState.AutoMmfMel, FMState.AutoMelMmf, FMState.AddHiddenMidlets};
  return c;
}

void SettingsDialogOk(const TSettingsDialogChoice& choice) {
  std::string port = choice.PortText;
  if (const size_t p = port.find("COM"); p != std::string::npos) port.erase(p, 3);
  FMState.COMPort = std::clamp(ReadDecimal(port), 1, 255);
  FMState.BaudRate = std::clamp(ReadDecimal(choice.SpeedText), 115200, 460800);
  const TSettingsBoxes& b = choice.Boxes;
  FMState.PIMS = b.PIMS;
  FMState.AutoBmpAni = b.AutoBmpAni;
  FMState.AutoAniBmp = b.AutoAniBmp;
  FMState.AutoMmfMel = b.AutoMmfMel;
  FMState.AutoMelMmf = b.AutoMelMmf;
  FMState.AddHiddenMidlets = b.AddHiddenMidlets;
  const bool reconnect = FMState.SessionOpen && FMState.Connected;
  // The old port is closed in the mode it was opened in; a new port mode
  // takes effect only after that.
  if (reconnect) ClosePhoneSession();
  FMState.NewFMMode = b.NewFMMode;
  SaveSettings();
  if (reconnect) ConnectPhone();
}

}  // namespace

bool ShowSettingsDialog() {
  if (!AllowSetupDialog) return false;
  LoadSettings();
  const TSettingsDialogContent content = DialogContent();
  const TSettingsDialogRunner runner = DialogRunner();  // a copy: the dialog may replace it
  return runner ? runner(content, SettingsDialogOk) : RunQtSettingsDialog(content, SettingsDialogOk);
}
