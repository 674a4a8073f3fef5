// The connect sequence against the simulated phone in both port modes.
#include "PhoneSession.h"

namespace fileman_test {
namespace {

class SessionTest : public PhoneTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override { SetUpPhone(GetParam()); }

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
  EXPECT_EQ(Sim->commandLog(), (std::vector<std::string>{"ATZ", "AT+CGMM"}));
  EXPECT_EQ(ConnectEvents, (std::vector<std::string>{"CONNECT \\"}));
  EXPECT_EQ(LogLines, (std::vector<std::string>{"Инициализация телефона", "Получение модели телефона",
                                                "Модель телефона: SGH-X100"}));
  EXPECT_EQ(Ui.Count(), 0u);
}

TEST_P(SessionTest, PimsModeSendsFsifAndLoadsNoFolders) {
  FMState.PIMS = true;
  ASSERT_EQ(OpenPhoneSession(), 0);
  EXPECT_EQ(Sim->commandLog(), (std::vector<std::string>{"ATZ", "AT+CGMM", "AT+FSIF"}));
  EXPECT_EQ(LogLines.back(), "Активация режима PIMS&FM");
  EXPECT_TRUE(FMState.ModelDirs.Empty());
}

TEST_P(SessionTest, PortThatDoesNotOpen) {
  FMState.COMPort = 7;
  EXPECT_EQ(OpenPhoneSession(), 1);
  ASSERT_EQ(Ui.Count(), 1u);
  EXPECT_EQ(Ui.Boxes()[0].text, "Ошибка соединения с телефоном на COM7");
  EXPECT_EQ(Ui.Boxes()[0].caption, "Zorvik");
  EXPECT_EQ(Ui.Boxes()[0].flags & platform::MB_ICONMASK, platform::MB_ICONERROR);
  ExpectIdle();
  EXPECT_TRUE(Sim->commandLog().empty());
}

// Waits out the silence limit once per mode.
TEST_P(SessionTest, SilentPhone) {
  Sim->addFault({phonesim::FaultKind::Silent, "ATZ"});
  EXPECT_EQ(OpenPhoneSession(), 2);
  EXPECT_EQ(FMState.Reply, "TIMEOUT");
  ASSERT_EQ(Ui.Count(), 1u);
  EXPECT_EQ(Ui.Boxes()[0].text, "Ошибка: телефон не отвечает на COM3");
  ExpectIdle();
}

TEST_P(SessionTest, ErrorToAtzFailsWithoutWaiting) {
  Sim->addFault({phonesim::FaultKind::Error, "ATZ"});
  EXPECT_EQ(OpenPhoneSession(), 2);
  EXPECT_EQ(FMState.Reply, "ERROR");
  ExpectIdle();
}

TEST_P(SessionTest, UnsupportedModelThenReconnectWithSamePort) {
  FMState.ModelFile = SplitModelText("<filemanager model=\"SGH-E700\">\r\n<dir name=\"/java\">\r\n</filemanager>\r\n");
  EXPECT_EQ(OpenPhoneSession(), 4);
  ASSERT_EQ(Ui.Count(), 1u);
  EXPECT_EQ(Ui.Boxes()[0].text, "Ваша модель телефона SGH-X100 пока не поддерживается");
  ExpectIdle();

  const TCommPort* FirstPort = FMState.CommPort.get();
  LoadModelFile(TEST_SOURCE_DIR "/plugin/Zorvik.xml");
  EXPECT_EQ(OpenPhoneSession(), 0);
  EXPECT_EQ(FMState.CommPort.get(), FirstPort);
}

TEST_P(SessionTest, CloseOnIdleSessionDoesNoHarm) {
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
