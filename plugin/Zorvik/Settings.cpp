// SPDX-License-Identifier: GPL-2.0-or-later
// "Zorvik.ini", FsSetup's settings string and the settings dialog's logic.
#include <algorithm>
#include <string>

#include "FileMan/FileMan.h"
#include "Zorvik/Plugin.h"
#include "Zorvik/SettingsDialog.h"
#include "platform/CodePage.h"
#include "platform/PrivateProfile.h"
#include "platform/SerialDiagnosis.h"
#include "platform/SerialPort.h"
#include "platform/Translation.h"

namespace {

constexpr const char* kSection = "FileManager";

TSettingsDialogRunner& DialogRunner() {
  static TSettingsDialogRunner runner;
  return runner;
}

// The two numbers of the settings file, in the order in which they are written.
struct TNumberKey {
  const char* key;
  int32_t TFileManState::*field;
  int def;
};
const TNumberKey kNumbers[] = {
    {"COMPort", &TFileManState::COMPort, 1},
    {"BaudRate", &TFileManState::BaudRate, 115200},
};

// The seven switches: their key in the settings file (written in this order)
// and in FsSetup's settings string (case ignored there), their field, their
// dialog box and their default.
struct TSwitch {
  const char* key;
  bool inSettingsString;
  bool TFileManState::*field;
  bool TSettingsBoxes::*box;
  int def;
};
const TSwitch kSwitches[] = {
    {"PIMS", true, &TFileManState::PIMS, &TSettingsBoxes::PIMS, 0},
    {"AutoBmpAni", true, &TFileManState::AutoBmpAni, &TSettingsBoxes::AutoBmpAni, 1},
    {"AutoAniBmp", true, &TFileManState::AutoAniBmp, &TSettingsBoxes::AutoAniBmp, 1},
    {"AutoMmfMel", true, &TFileManState::AutoMmfMel, &TSettingsBoxes::AutoMmfMel, 1},
    {"AutoMelMmf", true, &TFileManState::AutoMelMmf, &TSettingsBoxes::AutoMelMmf, 1},
    {"NewFMMode", true, &TFileManState::NewFMMode, &TSettingsBoxes::NewFMMode, 1},
    {"AddHiddenMidlets", false, &TFileManState::AddHiddenMidlets, &TSettingsBoxes::AddHiddenMidlets, 1},
};

}  // namespace

void ApplySettingsString(const std::string& settings) {
  size_t start = 0;
  while (start <= settings.size()) {
    size_t end = settings.find(',', start);
    if (end == std::string::npos) end = settings.size();
    const std::string item = settings.substr(start, end - start);
    const size_t eq = item.find('=');
    if (eq != std::string::npos) {
      const std::string key = platform::LowerAscii(item.substr(0, eq));
      const bool on = DecimalValue(item.substr(eq + 1)) != 0;
      for (const TSwitch& s : kSwitches)
        if (s.inSettingsString && key == platform::LowerAscii(s.key)) FMState.*s.field = on;
    }
    start = end + 1;
  }
}

void LoadSettings() {
  if (!UseIniFile) return;
  const std::string file = SettingsFilePath();
  for (const TNumberKey& k : kNumbers)
    FMState.*k.field = platform::GetPrivateProfileInt(kSection, k.key, k.def, file);
  for (const TSwitch& s : kSwitches)
    FMState.*s.field = platform::GetPrivateProfileInt(kSection, s.key, s.def, file) != 0;
}

std::string LanguageSetting() {
  return platform::GetPrivateProfileString(kSection, "Language", "", SettingsFilePath());
}

void SaveSettings() {
  if (!UseIniFile) return;
  const std::string file = SettingsFilePath();
  for (const TNumberKey& k : kNumbers)
    platform::WritePrivateProfileString(kSection, k.key, std::to_string(FMState.*k.field), file);
  for (const TSwitch& s : kSwitches)
    platform::WritePrivateProfileString(kSection, s.key, FMState.*s.field ? "1" : "0", file);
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
    c.Ports.push_back(exists ? platform::ComPortLabel(n)
                             : platform::FormatText(platform::Translate("Zorvik", "COM%1  (нет устройства)"),
                                                    {std::to_string(n)}));
  }
  for (const char* s : kSpeedItems) {
    if (std::to_string(FMState.BaudRate) == s) c.SpeedIndex = static_cast<int>(c.Speeds.size());
    c.Speeds.push_back(s);
  }
  for (const TSwitch& s : kSwitches) c.Boxes.*s.box = FMState.*s.field;
  return c;
}

void SettingsDialogOk(const TSettingsDialogChoice& choice) {
  std::string port = choice.PortText;
  if (const size_t p = port.find("COM"); p != std::string::npos) port.erase(p, 3);
  FMState.COMPort = std::clamp(DecimalValue(port), 1, 255);
  FMState.BaudRate = std::clamp(DecimalValue(choice.SpeedText), 115200, 460800);
  const TSettingsBoxes& b = choice.Boxes;
  for (const TSwitch& s : kSwitches)
    if (s.field != &TFileManState::NewFMMode) FMState.*s.field = b.*s.box;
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
