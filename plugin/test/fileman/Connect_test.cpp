// SPDX-License-Identifier: GPL-2.0-or-later
// The connect sequence against the simulated phone in both port modes.
#include "platform/SerialPort.h"
#include "plugin/test/fileman/PhoneSession.h"

namespace fileman_test {
namespace {

// Runs the whole connect sequence against a simulated phone, once for both values of the bool
// parameter, which SetUp hands to SetUpPhone as the port mode. OpenPhoneSession leaves its outcome
// in several places, and the tests compare them together: the return code, the shared FMState, the
// commands the phone received, the message boxes and the log. The codes seen here are 0 for a
// session, 1 for a port that did not open, 2 for no "OK" to ATZ and 4 for a model without a
// section. Faults and settings must be in place before the call, and a failed connect must leave
// the state that ExpectIdle describes.
class SessionTest : public PhoneTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override { SetUpPhone(GetParam()); }

  // CommPort is not part of the idle state: after a failed connect the port object may stay for
  // the next attempt, and it is ReleaseSession that is expected to drop it.
  void ExpectIdle() const {
    EXPECT_FALSE(FMState.Connected);
    EXPECT_FALSE(FMState.SessionOpen);
    EXPECT_FALSE(FMState.Busy);
    EXPECT_TRUE(FMState.ListingCache.empty());
    EXPECT_TRUE(FMState.ModelDirs.Empty());
  }
};

TEST_P(SessionTest, ReadyWithoutPimsSendsNoFsif) {
  ASSERT_EQ(OpenPhoneSession(), 0);
  EXPECT_TRUE(FMState.Connected);
  EXPECT_TRUE(FMState.SessionOpen);
  EXPECT_FALSE(FMState.Busy);
  EXPECT_EQ(FMState.ModelName, "SGH-X100");
  EXPECT_EQ(FMState.CurrentPath, "/");
  EXPECT_EQ(FMState.ModelDirs.IndexOf("/java"), 1);
  EXPECT_EQ(FMState.ModelDirs.IndexOf("/Memo"), -1);  // a PIMS-only folder
  // The whole log is compared, so a single extra command, AT+FSIF included, fails the test.
  EXPECT_EQ(Sim->commandLog(), (std::vector<std::string>{"ATZ", "AT+CGMM"}));
  EXPECT_EQ(ConnectEvents, (std::vector<std::string>{"CONNECT \\"}));
  EXPECT_EQ(LogLines, (std::vector<std::string>{"Инициализация телефона", "Получение модели телефона",
                                                "Модель телефона: SGH-X100"}));
  EXPECT_EQ(Ui.Count(), 0u);
}

TEST_P(SessionTest, PimsModeSendsFsifAndLoadsNoFolders) {
  // The mode has to be set before connecting, because it decides whether AT+FSIF follows AT+CGMM
  // and whether the folder table is filled.
  FMState.PIMS = true;
  ASSERT_EQ(OpenPhoneSession(), 0);
  EXPECT_EQ(Sim->commandLog(), (std::vector<std::string>{"ATZ", "AT+CGMM", "AT+FSIF"}));
  EXPECT_EQ(LogLines.back(), "Активация режима PIMS&FM");
  EXPECT_TRUE(FMState.ModelDirs.Empty());
}

// The first line says what failed, the second why; the log has both.
TEST_P(SessionTest, PortThatDoesNotOpenSaysWhy) {
  const fs::path Ports = Dir.path() / "ports";
  // A symlink may point at nothing, which gives COM5 a link without a device. COM7 gets no link at
  // all and falls through to the search for a 7th device, where there is just one.
  fs::create_symlink(Dir.path() / "nothing", Ports / "com5");
  fs::create_symlink("/dev/null", Ports / "com8");
  WriteBytes(Dir.path() / "dev" / "ttyACM0", "");
  // Points the device search at a folder of the test, so the devices of the machine running it
  // cannot change the expected texts.
  platform::SetSerialDeviceDir((Dir.path() / "dev").string());
  const std::string Present = " Последовательные устройства: " + (Dir.path() / "dev/ttyACM0").string() + ".";
  // Another opener of the phone's line, as a second host would be.
  const int Holder = platform::OpenSerialDevice(Sim->slavePath(), 115200, platform::kNoParity);
  ASSERT_GE(Holder, 0);
  std::string Self;
  // The holder is this process itself, so the message must carry its own name and pid. The
  // kernel's comm entry ends in a line feed, which getline strips.
  std::getline(std::ifstream("/proc/self/comm"), Self);
  struct Case {
    int Port;
    std::string Cause;
  } Cases[] = {
      {7, "COM7 не найден: нет ссылки ports/com7 (" + platform::ComLinkPlaces(7)[0] + " или " +
              platform::ComLinkPlaces(7)[1] + ") и нет 7-го устройства ttyACM/ttyUSB." + Present},
      {5, "COM5 указывает на " + (Dir.path() / "nothing").string() + " (" + (Ports / "com5").string() +
              "), а такого устройства нет." + Present},
      {8, "/dev/null не последовательный порт."},
      {3, "Устройство " + Sim->slavePath() + " занято: его держит " + Self + " (pid " +
              std::to_string(getpid()) + ")."},
  };
  for (const Case& C : Cases) {
    // Boxes pile up over the passes; without clearing them the count of 1 and the index 0 would
    // refer to earlier cases.
    Ui.Clear();
    FMState.COMPort = C.Port;
    EXPECT_EQ(OpenPhoneSession(), 1) << C.Port;
    const std::string First = "Ошибка соединения с телефоном на COM" + std::to_string(C.Port);
    ASSERT_EQ(Ui.Count(), 1u);
    EXPECT_EQ(Ui.Boxes()[0].text, First + "\n" + C.Cause);
    EXPECT_EQ(Ui.Boxes()[0].caption, "Zorvik");
    // The mask keeps just the icon bits, so the choice of buttons does not matter here.
    EXPECT_EQ(Ui.Boxes()[0].flags & platform::MB_ICONMASK, platform::MB_ICONERROR);
    EXPECT_EQ(LogLines.back(), First + ". " + C.Cause);
    ExpectIdle();
  }
  // The holder must go before the last connect below, which uses the same line and would be
  // refused again.
  platform::CloseSerialDevice(Holder);
  platform::SetSerialDeviceDir("");
  EXPECT_TRUE(Sim->commandLog().empty());  // the held line was never touched
  FMState.COMPort = 3;
  EXPECT_EQ(OpenPhoneSession(), 0);  // and opens once it is given back
}

// Waits out the silence limit once per mode.
// Another program holds the phone's port in exclusive mode without our lock
// (a terminal program, say): the open is refused, though root could open
// it, and the box names the holder; once it lets go the same port connects.
TEST_P(SessionTest, ForeignExclusiveHolderIsNamedAndTheLineLeftAlone) {
  Sim->holdForeignExclusive();
  EXPECT_EQ(OpenPhoneSession(), 1);
  ASSERT_EQ(Ui.Count(), 1u);
  // (The holder is this very process, which the search for openers skips.)
  EXPECT_EQ(Ui.Boxes()[0].text, "Ошибка соединения с телефоном на COM3\nУстройство " + Sim->slavePath() +
                                    " занято: его держит другая программа.");
  EXPECT_TRUE(Sim->commandLog().empty()) << "a command reached a port someone else holds";
  ExpectIdle();

  // The second attempt runs on the same FMState without a new setup, so it also shows that the
  // refused open left nothing behind that blocks a retry.
  Sim->releaseForeignExclusive();
  EXPECT_EQ(OpenPhoneSession(), 0);
}

TEST_P(SessionTest, SilentPhone) {
  Sim->addFault({phonesim::FaultKind::Silent, "ATZ"});
  EXPECT_EQ(OpenPhoneSession(), 2);
  // Return code 2 covers both a silent phone and a wrong answer; Reply tells them apart, with
  // TIMEOUT here and the phone's own text in the next test.
  EXPECT_EQ(FMState.Reply, "TIMEOUT");
  ASSERT_EQ(Ui.Count(), 1u);
  const std::string Why = "Устройство " + Sim->slavePath() +
                          " не ответило «OK» на ATZ за 5 с: это не телефон, телефон выключен или ждёт "
                          "на другой скорости.";
  EXPECT_EQ(Ui.Boxes()[0].text, "Ошибка: телефон не отвечает на COM3\n" + Why);
  EXPECT_EQ(LogLines.back(), "Ошибка: телефон не отвечает на COM3. " + Why);
  ExpectIdle();
}

// No time is measured. ERROR rather than TIMEOUT in Reply shows that the answer itself ended the
// wait.
TEST_P(SessionTest, ErrorToAtzFailsWithoutWaiting) {
  Sim->addFault({phonesim::FaultKind::Error, "ATZ"});
  EXPECT_EQ(OpenPhoneSession(), 2);
  EXPECT_EQ(FMState.Reply, "ERROR");
  ASSERT_EQ(Ui.Count(), 1u);
  EXPECT_EQ(Ui.Boxes()[0].text, "Ошибка: телефон не отвечает на COM3\nУстройство " + Sim->slavePath() +
                                    " ответило на ATZ не как телефон: «ERROR».");
  ExpectIdle();
}

TEST_P(SessionTest, UnsupportedModelThenReconnectWithSamePort) {
  // Replaces the description loaded by the setup with one that has a section for another model
  // only, so the connect gets as far as the model name and fails there with 4.
  FMState.ModelFile =
      SplitModelText("<filemanager model=\"SGH-E700\">\r\n<dir name=\"/java\">\r\n</filemanager>\r\n");
  EXPECT_EQ(OpenPhoneSession(), 4);
  ASSERT_EQ(Ui.Count(), 1u);
  EXPECT_EQ(Ui.Boxes()[0].text, "Ваша модель телефона SGH-X100 пока не поддерживается");
  ExpectIdle();

  // Taken after the failure and compared after the success: the reconnect must reuse this port
  // object rather than build a second one.
  const TCommPort* FirstPort = FMState.CommPort.get();
  LoadModelFile(TEST_SOURCE_DIR "/plugin/Zorvik.xml");
  EXPECT_EQ(OpenPhoneSession(), 0);
  EXPECT_EQ(FMState.CommPort.get(), FirstPort);
}

TEST_P(SessionTest, CloseOnIdleSessionDoesNoHarm) {
  // Nothing has been opened yet, so this close has to cope with a session that does not exist.
  ClosePhoneSession();
  ExpectIdle();
  ASSERT_EQ(OpenPhoneSession(), 0);
  ReleaseSession();
  ExpectIdle();
  EXPECT_EQ(FMState.CommPort, nullptr);
  EXPECT_EQ(PortHandle, -1);
}

INSTANTIATE_TEST_SUITE_P(Modes, SessionTest, ::testing::Bool(), ModeName);

}  // namespace
}  // namespace fileman_test
