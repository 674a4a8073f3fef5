// SPDX-License-Identifier: GPL-2.0-or-later
// Downloads, uploads and erases against the simulated phone in both modes.
#include "FileMan/Transfer.h"
#include "plugin/test/fileman/PhoneSession.h"

namespace fileman_test {
namespace {

// Moves files between a local folder and the phone and compares three things: the bytes that
// arrive, the commands the phone logged and the progress reports. Most tests go through
// TransferTest, whose Download and Upload return the result text: the phone's status, DISCONNECT,
// or one of the plug-in's own error constants. Faults are queued on the simulated phone before the
// transfer that is to meet them. The last two fixtures replace that phone with a script that
// decides how each reply is cut into parts. After success or failure alike, the session state has
// to be ready for another call.
std::vector<int> Percents() {
  std::vector<int> Out;
  for (const ProgressReport& R : Reports) Out.push_back(R.Percent);
  return Out;
}

// Byte counts at each report, the counterpart of Percents; comparing both shows the block limits
// as well as the rounding.
std::vector<int32_t> DoneAtReports() {
  std::vector<int32_t> Out;
  for (const ProgressReport& R : Reports) Out.push_back(R.Done);
  return Out;
}

class TransferTest : public PhoneTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override { Start({}); }
  void Start(phonesim::Options Options) {
    SetUpPhone(GetParam(), std::move(Options));
    fs::create_directories(Dir.path() / "pc");
    // Connecting sends commands and may report progress, so both records are cleared after it.
    // Tests that compare the whole command log or list of reports depend on this order.
    ConnectReady();
    Reports.clear();
    Sim->clearLog();
  }
  std::string Download(const std::string& PhoneName, const fs::path& Target) {
    std::string Result;
    ReadPhoneFile(PhoneName, Target.string(), true, Result);
    return Result;
  }
  std::string Upload(const fs::path& Source, const std::string& PhoneName) {
    std::string Result;
    WritePhoneFile(Source.string(), PhoneName, true, Result);
    return Result;
  }
  // Nothing but the target itself is left in the folder of the local files.
  std::vector<std::string> LocalFiles() const {
    std::vector<std::string> Names;
    for (const auto& E : fs::directory_iterator(Dir.path() / "pc"))
      Names.push_back(E.path().filename().string());
    // A directory iterator gives its entries in no particular order, so the names are sorted to be
    // comparable.
    std::sort(Names.begin(), Names.end());
    return Names;
  }
  // Busy, a reply state other than idle or a transfer file still set would carry over into the
  // next call, so failed transfers are checked for them too.
  void ExpectReadyForNextCall() const {
    EXPECT_FALSE(FMState.Busy);
    EXPECT_EQ(FMState.ReplyState, kReplyIdle);
    EXPECT_EQ(FMState.TransferFile, nullptr);
  }
};

TEST_P(TransferTest, DownloadOfTwoRecords) {
  const std::string Data = PatternBytes(1000);
  WriteBytes(Root() / "a/java/game.jar", Data);
  EXPECT_EQ(Download("/java/game.jar", Local("game.jar")), "OK");
  EXPECT_EQ(ReadBytes(Local("game.jar")), Data);
  EXPECT_EQ(Percents(), (std::vector<int>{0, 51, 99, 100}));  // complete with the phone's "OK"
  EXPECT_EQ(Sim->commandLog(), (std::vector<std::string>{"AT+FSCD=\"/a/java\"", "AT+FSFR=-1,\"game.jar\"",
                                                         "##>", "##>", "##>"}));
  EXPECT_EQ(LocalFiles(), (std::vector<std::string>{"game.jar"}));
  ExpectReadyForNextCall();
}

TEST_P(TransferTest, DownloadKeepsEveryByteOfLineLikeData) {
  // Line ends, empty lines, page marks, "OK" and "ERROR" inside the data,
  // also across the record boundary at 512.
  std::string Data = "\r\n\r\nOK\r\n#OK#\r\nERROR\r\n+FSFR: 3,1,abc#OK#\r\n\r\n";
  // The padding brings the data to 505 bytes, and "ERROR" with its line end fills the record to
  // exactly 512. The second record therefore starts with an empty line and "OK", just like a final
  // status.
  Data += std::string(505 - Data.size(), 'x') + "ERROR\r\n\r\nOK\r\n" + "\r\n";
  WriteBytes(Root() / "a/java/lines.txt", Data);
  EXPECT_EQ(Download("/java/lines.txt", Local("lines.txt")), "OK");
  EXPECT_EQ(ReadBytes(Local("lines.txt")), Data);
}

TEST_P(TransferTest, DownloadToALocalNameOfTheLongestLength) {
  WriteBytes(Root() / "a/java/game.jar", "data");
  // 255 bytes is the usual Linux limit for one file name, so a temporary name made by adding a
  // suffix to the target's name could not be created.
  const std::string Longest(255, 'n');
  EXPECT_EQ(Download("/java/game.jar", Local(Longest)), "OK");
  EXPECT_EQ(ReadBytes(Local(Longest)), "data");
  EXPECT_EQ(LocalFiles(), (std::vector<std::string>{Longest}));
}

TEST_P(TransferTest, EmptyFilesBothWays) {
  WriteBytes(Root() / "a/java/empty.jad", "");
  EXPECT_EQ(Download("/java/empty.jad", Local("empty.jad")), "OK");
  EXPECT_TRUE(fs::exists(Local("empty.jad")));
  EXPECT_EQ(fs::file_size(Local("empty.jad")), 0u);
  EXPECT_EQ(Upload(Local("empty.jad"), "/java/copy.jad"), "OK");
  EXPECT_TRUE(fs::exists(Root() / "a/java/copy.jad"));
  // Size and CRC are both 0, as the CRC-32 of no bytes is 0; the command is also the last one,
  // since no data block follows it.
  EXPECT_EQ(Sim->commandLog().back(), "AT+FSFW=-1,\"copy.jad\",407,\" \",0,0");
}

TEST_P(TransferTest, UploadInBlocksOf512) {
  const std::string Data = PatternBytes(1300);
  WriteBytes(Local("big.bin"), Data);
  EXPECT_EQ(Upload(Local("big.bin"), "/java/big.bin"), "OK");  // the phone checks the CRC
  EXPECT_EQ(ReadBytes(Root() / "a/java/big.bin"), Data);
  // A block counts once the phone asks for the next one; the last one with its "OK".
  EXPECT_EQ(DoneAtReports(), (std::vector<int32_t>{0, 512, 1024, 1300}));
  EXPECT_EQ(Percents(), (std::vector<int>{0, 39, 79, 100}));
  EXPECT_EQ(EntrySize("/java/big.bin"), 1300);
  EXPECT_EQ(CommandsStartingWith("AT+FSDL"), 0u);  // the cached listing was updated
  ExpectReadyForNextCall();
}

// Every byte went over the line, but the phone refused the file: the
// progress never showed it complete.
TEST_P(TransferTest, ProgressIsCompleteOnlyWithThePhonesOk) {
  const std::string Data = PatternBytes(1300);
  WriteBytes(Local("big.bin"), Data);
  WriteBytes(Root() / "a/java/down.bin", Data);
  Sim->addFault({phonesim::FaultKind::Error, "AT+FSFW", 1300});
  EXPECT_NE(Upload(Local("big.bin"), "/java/big.bin"), "OK");
  EXPECT_EQ(Percents(), (std::vector<int>{0, 39, 79}));
  Reports.clear();
  Sim->addFault({phonesim::FaultKind::Error, "AT+FSFR", 1300});
  EXPECT_NE(Download("/java/down.bin", Local("down.bin")), "OK");
  EXPECT_EQ(Percents(), (std::vector<int>{0, 39, 79}));  // the last record did not end whole
  ExpectReadyForNextCall();
}

// Most games' archives are larger than one buffer of the CRC pass; the
// phone refuses the file unless the CRC covers every byte.
TEST_P(TransferTest, UploadLargerThanTheReadBufferKeepsEveryByte) {
  // 204807 bytes make 400 full blocks and a last one of 7, so the short tail is covered as well.
  const std::string Data = PatternBytes(200 * 1024 + 7);
  WriteBytes(Local("big.jar"), Data);
  EXPECT_EQ(Upload(Local("big.jar"), "/java/big.jar"), "OK");
  EXPECT_EQ(ReadBytes(Root() / "a/java/big.jar"), Data);
  EXPECT_EQ(EntrySize("/java/big.jar"), static_cast<int64_t>(Data.size()));
  ExpectReadyForNextCall();
}

TEST_P(TransferTest, UploadCommandCarriesLowerExtensionSizeAndCrc) {
  WriteBytes(Local("Game.JAR"), "123456789");
  EXPECT_EQ(Upload(Local("Game.JAR"), "/java/Game.JAR"), "OK");
  // Only the extension is lowered, the base name keeps its case. 3421780262 is the well-known
  // CRC-32 check value of the text "123456789", and 9 is its size.
  EXPECT_EQ(Sim->commandLog()[1], "AT+FSFW=-1,\"Game.jar\",407,\" \",9,3421780262");
  EXPECT_TRUE(EntryExists("/java/Game.jar"));
}

TEST_P(TransferTest, EraseRemovesTheCachedEntry) {
  WriteBytes(Local("x.jad"), "x");
  ASSERT_EQ(Upload(Local("x.jad"), "/java/x.jad"), "OK");
  std::string Result;
  ErasePhoneFile("/java/x.jad", false, Result);
  EXPECT_EQ(Result, "OK");
  EXPECT_FALSE(EntryExists("/java/x.jad"));
  EXPECT_FALSE(fs::exists(Root() / "a/java/x.jad"));
}

// A name the phone holds and a host cannot (a slash, an escape byte) is
// listed escaped; the host's escaped name reaches the phone as the exact one.
TEST_P(TransferTest, EscapedNamesReachThePhoneAsTheyAre) {
  WriteBytes(Root() / "a/java/a%2Fb.jad", "slash");  // the simulated phone keeps "/" as %2F on disk
  WriteBytes(Root() / "a/java/bell\x1b.jad", "bell");
  FMState.CurrentPath = "/java";
  FMState.ListingCache.clear();  // listed before the files were there
  ASSERT_NE(ListFolder(), nullptr);
  EXPECT_TRUE(EntryExists("/java/a%2Fb.jad"));
  EXPECT_TRUE(EntryExists("/java/bell%1B.jad"));
  EXPECT_EQ(Download("/java/a%2Fb.jad", Local("slash.jad")), "OK");
  EXPECT_EQ(ReadBytes(Local("slash.jad")), "slash");
  EXPECT_EQ(Download("/java/bell%1B.jad", Local("bell.jad")), "OK");
  EXPECT_EQ(ReadBytes(Local("bell.jad")), "bell");
  std::string Result;
  ErasePhoneFile("/java/bell%1B.jad", false, Result);
  EXPECT_EQ(Result, "OK");
  EXPECT_FALSE(fs::exists(Root() / "a/java/bell\x1b.jad"));
  EXPECT_FALSE(EntryExists("/java/bell%1B.jad"));
  const auto Log = Sim->commandLog();
  EXPECT_NE(std::find(Log.begin(), Log.end(), "AT+FSFR=-1,\"a/b.jad\""), Log.end()) << Sim->logText();
  EXPECT_NE(std::find(Log.begin(), Log.end(), "AT+FSFE=-1,\"bell\x1b.jad\""), Log.end()) << Sim->logText();
}

TEST_P(TransferTest, PhoneErrorMidDownloadLeavesTheOldTarget) {
  WriteBytes(Root() / "a/java/game.jar", PatternBytes(1000));
  WriteBytes(Local("game.jar"), "old");
  Sim->addFault({phonesim::FaultKind::Error, "AT+FSFR", 512});
  EXPECT_EQ(Download("/java/game.jar", Local("game.jar")), "ERROR");
  // The old content survives because a download must not touch the target before it is complete;
  // the folder listing then shows that no partial file stays behind.
  EXPECT_EQ(ReadBytes(Local("game.jar")), "old");
  EXPECT_EQ(LocalFiles(), (std::vector<std::string>{"game.jar"}));
  ExpectReadyForNextCall();
}

TEST_P(TransferTest, LocalFileFailuresSendNothingAndLeaveThePortReady) {
  WriteBytes(Root() / "a/java/game.jar", "data");
  EXPECT_EQ(Download("/java/game.jar", Dir.path() / "missing-folder/game.jar"), kLocalFileError);
  EXPECT_EQ(Upload(Local("missing.jar"), "/java/up.jar"), kLocalFileError);
  // The prefix covers the read, write and erase commands but not AT+FSCD, so a change of folder
  // would not fail this check.
  EXPECT_EQ(CommandsStartingWith("AT+FSF"), 0u);
  ExpectReadyForNextCall();
  EXPECT_EQ(Download("/java/game.jar", Local("game.jar")), "OK");
}

TEST_P(TransferTest, NamesThatWouldBreakTheCommandAreRefused) {
  WriteBytes(Local("ok.jad"), "x");
  // A quote would end the quoted argument early, and a line break would end the command, so that
  // the second name would send an erase command of its own. All three operations have to refuse
  // such names before the first command.
  for (const char* Name : {"/java/a\"b.jad", "/java/a\r\nAT+FSFE=-1,\"x.jad", "/java/a\nb"}) {
    std::string Result;
    ReadPhoneFile(Name, Local("out").string(), true, Result);
    EXPECT_EQ(Result, kNameError);
    WritePhoneFile(Local("ok.jad").string(), Name, true, Result);
    EXPECT_EQ(Result, kNameError);
    ErasePhoneFile(Name, true, Result);
    EXPECT_EQ(Result, kNameError);
  }
  EXPECT_TRUE(Sim->commandLog().empty());
  ExpectReadyForNextCall();
}

TEST_P(TransferTest, HangUpMidTransferThenReconnect) {
  WriteBytes(Root() / "a/java/game.jar", PatternBytes(1000));
  Sim->addFault({phonesim::FaultKind::HangUp, "AT+FSFR", 600});
  EXPECT_EQ(Download("/java/game.jar", Local("game.jar")), "DISCONNECT");
  EXPECT_FALSE(FMState.Connected);
  EXPECT_TRUE(LocalFiles().empty());
  ExpectReadyForNextCall();

  std::string Result;
  // The session has not been released yet: once the line is lost, further calls fail at once with
  // DISCONNECT until a new session is opened.
  ErasePhoneFile("/java/game.jar", true, Result);
  EXPECT_EQ(Result, "DISCONNECT");

  ReleaseSession();
  ASSERT_EQ(OpenPhoneSession(), 0);
  WriteBytes(Local("up.bin"), PatternBytes(700));
  Sim->addFault({phonesim::FaultKind::HangUp, "AT+FSFW", 300});
  EXPECT_EQ(Upload(Local("up.bin"), "/java/up.bin"), "DISCONNECT");
  ExpectReadyForNextCall();

  ReleaseSession();
  ConnectReady();
  // Each queued fault strikes only once, so the same two transfers now succeed.
  EXPECT_EQ(Download("/java/game.jar", Local("game.jar")), "OK");
  EXPECT_EQ(Upload(Local("up.bin"), "/java/up.bin"), "OK");
}

TEST_P(TransferTest, WithoutAPhoneNothingIsSent) {
  ReleaseSession();
  Sim->clearLog();
  std::string Result;
  ErasePhoneFile("/java/x.jad", true, Result);
  EXPECT_EQ(Result, "DISCONNECT");
  ReadPhoneFile("/java/x.jad", Local("x.jad").string(), true, Result);
  EXPECT_EQ(Result, "DISCONNECT");
  EXPECT_FALSE(fs::exists(Local("x.jad")));
  EXPECT_TRUE(Sim->commandLog().empty());
}

// A stopped upload leaves work for the next exchange of its session (wait for
// the phone to drop it, erase the partial file). The reset ends that session:
// a new one neither waits for that upload nor erases a file of its name.
TEST_P(TransferTest, ResetForgetsAnUploadTheHostStopped) {
  WriteBytes(Local("big.bin"), PatternBytes(4000));
  SetFileManHooks(
      RecordLog,
      [](const std::string&, const std::string&, const std::string&, int) {
        // The report made before any data has TransferDone at 0 and lets the upload go on; the
        // first one with bytes sent answers 1, which stops it with most of the 4000 bytes unsent.
        return FMState.TransferDone > 0 ? 1 : 0;  // stop after the first block
      },
      RecordConnect);
  EXPECT_EQ(Upload(Local("big.bin"), "/java/big.bin"), kTransferAborted);

  // The old phone goes away before the new one is set up, so the command log checked below holds
  // only the new session's commands.
  Sim.reset();
  SetUpPhone(GetParam());
  ConnectReady();
  EXPECT_EQ(CommandsStartingWith("AT+FSFE"), 0u);
}

INSTANTIATE_TEST_SUITE_P(Modes, TransferTest, ::testing::Bool(), ModeName);

using PiecewiseDownloadTest = ScriptedPhoneTest;

// Records cut at awkward places: inside the data, between data and page
// mark, between CR and LF.
TEST_P(PiecewiseDownloadTest, RecordsArrivingInPartsAreJoined) {
  // Page is kept between calls, so each page answer gets the next record. The sizes add up: 8
  // bytes and then 6 make the 14 of the header.
  ScriptedPhone Phone(Link(), [Page = 0](const std::string& Line) mutable -> std::vector<std::string> {
    if (Line.rfind("AT+FSFR", 0) == 0) return {Line + "\r\n\r\n+FSFR: -1,\"p.bin\",407,\" \",8,14#OK#\r\n"};
    if (Line != "##>") return {};
    switch (Page++) {
      case 0:
        // The data is "ERROR", CR, LF and "#", directly followed by the mark "#OK#". Of the two
        // adjacent "#" only the length 8 tells which one is data.
        return {"+FSFR: 8,1,ERR", "OR\r", "\n#", "#O", "K#\r", "\n"};
      case 1:
        // The six data bytes look like a final status and arrive before their mark, so the reader
        // must go by the length and keep waiting.
        return {"+FSFR: 6,2,\r\nOK\r\n", "#OK#\r\n"};
      default:
        return {"\r\nOK", "\r\n"};
    }
  });
  ASSERT_EQ(OpenPhoneSession(), 0);
  const fs::path Target = Dir.path() / "p.bin";
  std::string Result;
  ReadPhoneFile("/java/p.bin", Target.string(), false, Result);
  EXPECT_EQ(Result, "OK");
  EXPECT_EQ(ReadBytes(Target), "ERROR\r\n#\r\nOK\r\n");
}

using UnknownUploadReplyTest = ScriptedPhoneTest;

TEST_P(UnknownUploadReplyTest, IsShownAndTheUploadGoesOn) {
  platform::ScriptedUi Ui;
  ScriptedPhone Phone(Link(), [](const std::string& Line) -> std::vector<std::string> {
    if (Line.rfind("AT+FSFW", 0) == 0) return {Line + "\r\n", "\r\nBUSY\r\n##>\r\n"};
    // The script sees whole lines, which is why the uploaded file ends in CR LF: its content
    // arrives as the line "ab" and is answered with the final status.
    if (Line == "ab") return {"\r\nOK\r\n"};
    // An empty list leaves the command to the scripted phone's own answers, without which the
    // connect sequence would fail.
    return {};
  });
  ASSERT_EQ(OpenPhoneSession(), 0);
  WriteBytes(Dir.path() / "ab.txt", "ab\r\n");
  std::string Result;
  WritePhoneFile((Dir.path() / "ab.txt").string(), "/java/ab.txt", false, Result);
  EXPECT_EQ(Result, "OK");
  ASSERT_EQ(Ui.Count(), 1u);
  EXPECT_EQ(Ui.Boxes()[0].text, "Неопознанный ответ телефона: BUSY");
}

INSTANTIATE_TEST_SUITE_P(Modes, UnknownUploadReplyTest, ::testing::Bool(), ModeName);

INSTANTIATE_TEST_SUITE_P(Modes, PiecewiseDownloadTest, ::testing::Bool(), ModeName);

}  // namespace
}  // namespace fileman_test
