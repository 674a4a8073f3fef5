// SPDX-License-Identifier: GPL-2.0-or-later
// The settings: FsSetup's string, "Zorvik.ini", the connect routine's dialog
// retries and the settings dialog's logic, with the simulated phone.
#include <unistd.h>

#include <climits>

#include "PluginFixture.h"

namespace zorvik_test {
namespace {

// The order here differs from TSettingsBoxes, which puts NewFMMode second, so the same settings
// read differently in the two kinds of initialiser.
struct Switches {
  bool pims, bmpAni, aniBmp, mmfMel, melMmf, newMode, hidden;
  bool operator==(const Switches&) const = default;
};
// The values are positional and must follow the field order of Switches; since all are bool, a
// swapped pair would still compile.
Switches Current() {
  return {FMState.PIMS,       FMState.AutoBmpAni, FMState.AutoAniBmp,      FMState.AutoMmfMel,
          FMState.AutoMelMmf, FMState.NewFMMode,  FMState.AddHiddenMidlets};
}
void Set(const Switches& s) {
  FMState.PIMS = s.pims;
  FMState.AutoBmpAni = s.bmpAni;
  FMState.AutoAniBmp = s.aniBmp;
  FMState.AutoMmfMel = s.mmfMel;
  FMState.AutoMelMmf = s.melMmf;
  FMState.NewFMMode = s.newMode;
  FMState.AddHiddenMidlets = s.hidden;
}

// A key missing from the string keeps its value, so each case names the state it starts from. Any
// non-zero number turns a switch on (2, -1, +3), while text without a number counts as 0, as in
// PIMS=yes. Items without '=' and unknown keys are skipped, and the last of two equal keys wins.
// AddHiddenMidlets can't be changed through this string in either direction.
TEST(SettingsString, Items) {
  const Switches allOff{}, allOn{true, true, true, true, true, true, true};
  struct {
    const char* text;
    Switches from, want;
  } const cases[] = {
      {"PIMS=0,AutoBmpAni=1,AutoAniBmp=1,AutoMmfMel=1,AutoMelMmf=1,NewFMMode=1",
       allOff,
       {false, true, true, true, true, true, false}},
      {"", allOn, allOn},
      {"pImS=2", allOff, {true, false, false, false, false, false, false}},
      {"PIMS=yes,autobmpani=-1,AUTOANIBMP=+3", allOn, {false, true, true, true, true, true, true}},
      {"junk=1,,PIMS,newfmmode=1", allOff, {false, false, false, false, false, true, false}},
      {"AddHiddenMidlets=0", allOn, allOn},
      {"AddHiddenMidlets=1", allOff, allOff},
      {"automelmmf=1,AutoMelMmf=0", allOff, allOff},
      {" pims=1,pims =1", allOff, allOff},  // keys are not trimmed
  };
  for (const auto& c : cases) {
    // FMState is global and this test has no fixture to reset it, so every switch is set before
    // each string is applied.
    Set(c.from);
    ApplySettingsString(c.text);
    EXPECT_EQ(Current(), c.want) << c.text;
  }
}

// An optional sign and the leading digits count, and reading stops at the first other character,
// so "12abc" gives 12. Without digits the result is 0, and values outside 32 bits stick at the
// nearest limit instead of wrapping.
TEST(SettingsString, DecimalNumbers) {
  struct {
    const char* text;
    int32_t want;
  } const cases[] = {{"12abc", 12},
                     {"-5", -5},
                     {"+7", 7},
                     {"", 0},
                     {"x1", 0},
                     {"-", 0},
                     {"99999999999", INT32_MAX},
                     {"-99999999999", INT32_MIN}};
  for (const auto& c : cases) EXPECT_EQ(DecimalValue(c.text), c.want) << c.text;
}

TEST_F(PluginTest, DefaultsWithoutASettingsFile) {
  LoadSettings();
  EXPECT_EQ(FMState.COMPort, 1);
  EXPECT_EQ(FMState.BaudRate, 115200);
  EXPECT_EQ(Current(), (Switches{false, true, true, true, true, true, true}));
  // Loading alone doesn't create the file.
  EXPECT_FALSE(fs::exists(Ini()));
}

TEST_F(PluginTest, WithoutTheSettingsFileNothingIsReadOrWritten) {
  WriteFile(Ini(), "[FileManager]\r\nCOMPort=9\r\n");
  UseIniFile = false;
  LoadSettings();
  // 0 is the value from before the load, neither the file's 9 nor the default 1, so with the file
  // off LoadSettings doesn't even apply defaults.
  EXPECT_EQ(FMState.COMPort, 0);
  FMState.COMPort = 4;
  SaveSettings();
  EXPECT_EQ(ReadFile(Ini()), "[FileManager]\r\nCOMPort=9\r\n");
}

// The file is replaced, not rewritten in place (a link to the old file keeps
// the old text), keys match in any case and everything else stays.
TEST_F(PluginTest, SavingReplacesTheFileAndKeepsOtherContent) {
  const std::string old = "[Other]\r\nKey=v\r\n[filemanager]\r\ncomport=3\r\n";
  WriteFile(Ini(), old);
  ASSERT_EQ(link(Ini().c_str(), (tmp / "old.ini").c_str()), 0);
  LoadSettings();
  EXPECT_EQ(FMState.COMPort, 3);
  FMState.COMPort = 7;
  SaveSettings();
  EXPECT_EQ(ReadFile(tmp / "old.ini"), old);
  const std::string now = ReadFile(Ini());
  EXPECT_EQ(now.find("[Other]\r\nKey=v\r\n"), 0u) << now;
  EXPECT_NE(now.find("comport=7\r\n"), std::string::npos) << now;
  // This search is case-sensitive: finding no "COMPort" shows that the existing lower-case key was
  // updated and no second one was added beside it.
  EXPECT_EQ(now.find("COMPort"), std::string::npos) << now;
  EXPECT_NE(now.find("AddHiddenMidlets=1"), std::string::npos) << now;  // the default, written out
}

TEST_F(PluginTest, StoredPortZeroShowsTheDialogBeforeAnyAttempt) {
  WriteFile(Ini(), "[FileManager]\r\nCOMPort=0\r\n");
  // 99 can't be mistaken for the expected 0, so a dialog that never opened would fail the check
  // below.
  size_t commandsAtDialog = 99;
  dialog.onShow = [&](const TSettingsDialogContent&) { commandsAtDialog = sim->commandLog().size(); };
  dialog.choices = {Choice("COM3", "115200", {false, true})};
  ConnectPhone();
  EXPECT_EQ(dialog.shown.size(), 1u);
  EXPECT_EQ(commandsAtDialog, 0u);
  EXPECT_TRUE(FMState.Connected);
  EXPECT_NE(ReadFile(Ini()).find("COMPort=3"), std::string::npos);
}

// Port 0 means no port is chosen. With the dialog barred there is no way to get one, so the
// connect ends without a command to the phone or a message box.
TEST_F(PluginTest, StoredPortZeroWithoutDialogsMakesNoAttempt) {
  WriteFile(Ini(), "[FileManager]\r\nCOMPort=0\r\n");
  AllowSetupDialog = false;
  ConnectPhone();
  EXPECT_TRUE(dialog.shown.empty());
  EXPECT_TRUE(sim->commandLog().empty());
  EXPECT_FALSE(FMState.Connected);
  EXPECT_EQ(boxes.Count(), 0u);
}

// Each failure shows a message naming the port and then the dialog. OK with COM9 leads to a second
// attempt; after that no scripted choice is left, so the second dialog counts as Cancel and ends
// the loop.
TEST_F(PluginTest, FailedConnectOffersTheDialogUntilCancelled) {
  WriteFile(Ini(), "[FileManager]\r\nCOMPort=8\r\n");  // nothing on COM8
  dialog.choices = {Choice("COM9", "115200", {false, true})};
  ConnectPhone();
  EXPECT_EQ(dialog.shown.size(), 2u);  // after COM8, after COM9; then cancelled
  EXPECT_FALSE(FMState.Connected);
  EXPECT_TRUE(boxes.Saw("Ошибка соединения с телефоном на COM8"));
  EXPECT_TRUE(boxes.Saw("Ошибка соединения с телефоном на COM9"));
}

// The two ends are treated differently: 4800 is raised to the lowest speed, 9600, but 1000000
// falls back to 115200 and not to the highest speed. The speed used is also written back to the
// file.
TEST_F(PluginTest, ConnectClampsTheStoredSpeed) {
  struct {
    int stored, used;
  } const cases[] = {{4800, 9600}, {1000000, 115200}, {230400, 230400}};
  for (const auto& c : cases) {
    WriteFile(Ini(), "[FileManager]\r\nCOMPort=3\r\nBaudRate=" + std::to_string(c.stored) + "\r\n");
    ConnectPhone();
    EXPECT_TRUE(FMState.Connected) << c.stored;
    EXPECT_EQ(FMState.BaudRate, c.used);
    EXPECT_NE(ReadFile(Ini()).find("BaudRate=" + std::to_string(c.used) + "\r\n"), std::string::npos);
    // Ends the session so that the next pass connects anew with its own stored speed.
    ReleaseSession();
  }
}

TEST_F(PluginTest, DialogListsResolvingPortsAndSelectsTheStoredValues) {
  // Both links lead to the same simulated phone, so the two labels differ only in the port name.
  sim->linkAs(pluginDir / "ports/com1");
  sim->linkAs(pluginDir / "ports/com3");
  UseIniFile = false;  // the dialog shows the values in memory
  // Each port shows the device it leads to; the configured one is there and
  // selected even when nothing answers to it.
  const std::string com1 = "COM1  " + sim->slavePath(), com3 = "COM3  " + sim->slavePath();
  struct {
    int port, baud;
    std::vector<std::string> ports;
    int portIndex, speedIndex;
  } const cases[] = {{3, 230400, {com1, com3}, 1, 1},
                     {2, 921600, {com1, "COM2  (нет устройства)", com3}, 1, 0},
                     {1, 460800, {com1, com3}, 0, 2}};
  // No choices are scripted, so each dialog is cancelled and only its content matters. Port 2 has
  // no link but is inserted in number order, which makes its index 1. Speed 921600 isn't in the
  // list, so the first entry is selected.
  for (const auto& c : cases) {
    FMState.COMPort = c.port;
    FMState.BaudRate = c.baud;
    FMState.AutoMelMmf = true;
    EXPECT_FALSE(ShowSettingsDialog());
    const TSettingsDialogContent& shown = dialog.shown.back();
    EXPECT_EQ(shown.Ports, c.ports);
    EXPECT_EQ(shown.PortIndex, c.portIndex) << c.port;
    EXPECT_EQ(shown.Speeds, (std::vector<std::string>{"115200", "230400", "460800"}));
    EXPECT_EQ(shown.SpeedIndex, c.speedIndex) << c.baud;
    // The second box is NewFMMode, already on after the fixture's setup, and the sixth is
    // AutoMelMmf, set above.
    EXPECT_EQ(shown.Boxes, (TSettingsBoxes{false, true, false, false, false, true, false}));
  }
}

TEST_F(PluginTest, PortHeldByAnotherProgramIsStillListed) {
  // Holds the device that the com3 link points to open while the dialog builds its list.
  const int fd = platform::OpenSerialDevice(fs::read_symlink(pluginDir / "ports/com3").string(), 115200, 0);
  ASSERT_GE(fd, 0);
  FMState.COMPort = 3;
  UseIniFile = false;
  ShowSettingsDialog();
  // Closed before the assertion, which would leave the test on failure with the descriptor still
  // open.
  platform::CloseSerialDevice(fd);
  ASSERT_EQ(dialog.shown.size(), 1u);
  EXPECT_EQ(dialog.shown[0].Ports, std::vector<std::string>{"COM3  " + sim->slavePath()});
}

// An empty port text becomes 1 and COM300 becomes 255. Speeds are held between 115200 and 460800
// here, so 9600 is raised, although the connect routine accepts it from the file.
TEST_F(PluginTest, OkStoresClampedValuesWithoutAFileWhenTheFileIsOff) {
  UseIniFile = false;
  const TSettingsBoxes boxes{true, false, true, false, true, false, true};
  struct {
    const char* port;
    const char* speed;
    int wantPort, wantBaud;
  } const cases[] = {
      {"", "115200", 1, 115200}, {"COM300", "921600", 255, 460800}, {"COM7", "9600", 7, 115200}};
  for (const auto& c : cases) {
    dialog.choices = {Choice(c.port, c.speed, boxes)};
    EXPECT_TRUE(ShowSettingsDialog());
    EXPECT_EQ(FMState.COMPort, c.wantPort) << c.port;
    EXPECT_EQ(FMState.BaudRate, c.wantBaud) << c.speed;
    // The same values as in boxes, rearranged: NewFMMode moves from second place there to sixth
    // here.
    EXPECT_EQ(Current(), (Switches{true, true, false, true, false, false, true}));
  }
  EXPECT_FALSE(fs::exists(Ini()));
  AllowSetupDialog = false;
  dialog.choices = {Choice("COM3", "115200")};
  EXPECT_FALSE(ShowSettingsDialog());
  // Three from the loop; the fourth call returned false without using its scripted choice.
  EXPECT_EQ(dialog.shown.size(), 3u);  // not shown when dialogs are not allowed
}

TEST_F(PluginTest, OkWhileConnectedReconnectsInTheNewPortMode) {
  WriteFile(Ini(), "[FileManager]\r\nCOMPort=3\r\n");
  ConnectPhone();
  ASSERT_TRUE(FMState.Connected);
  ASSERT_GE(PortHandle, 0);  // blocking port
  // The second box turns NewFMMode off, which moves the connection from the blocking PortHandle to
  // the overlapped CommPort.
  dialog.choices = {Choice("COM3", "115200", {false, false})};
  EXPECT_TRUE(ShowSettingsDialog());
  EXPECT_TRUE(FMState.Connected);
  EXPECT_EQ(PortHandle, -1);
  EXPECT_NE(FMState.CommPort, nullptr);  // overlapped port
  // Each connect sends ATZ and AT+CGMM, so the doubled pair shows that OK opened a second session
  // although port and speed stayed the same.
  EXPECT_EQ(sim->commandLog(), (std::vector<std::string>{"ATZ", "AT+CGMM", "ATZ", "AT+CGMM"}));
  EXPECT_NE(ReadFile(Ini()).find("NewFMMode=0"), std::string::npos);
}

// 0x100 has a low byte of 0 and counts as off, though the whole number isn't zero; 0x2FF and 0x301
// have low bytes 0xFF and 1 and count as on.
TEST_F(PluginTest, SetupFlagsCountByTheirLowByte) {
  zorvik::Setup(0x100, 0x100, 3, 115200, "");
  EXPECT_FALSE(UseIniFile);
  EXPECT_FALSE(AllowSetupDialog);
  zorvik::Setup(0x2FF, 0x301, 3, 115200, "");
  EXPECT_TRUE(UseIniFile);
  EXPECT_TRUE(AllowSetupDialog);
  // The fixture starts without this file, so Setup itself wrote it once the file was switched on.
  EXPECT_TRUE(fs::exists(Ini()));
}

}  // namespace
}  // namespace zorvik_test
