// SPDX-License-Identifier: GPL-2.0-or-later
// Phones as they really talk: unsolicited result codes anywhere between reply
// lines, echo off, prefixed identity replies, noise after the port opens,
// "+CME ERROR" with a number or a text; in both port modes.
#include <signal.h>
#include <sys/wait.h>

#include <sstream>

#include "FileMan/Transfer.h"
#include "PortTrace.h"
#include "plugin/test/fileman/PhoneSession.h"

namespace fileman_test {
namespace {

struct Flavour {
  const char* Name;
  phonesim::Options Options;
};

void PrintTo(const Flavour& F, std::ostream* Os) { *Os << F.Name; }

phonesim::Options Chatty(unsigned Seed) {
  phonesim::Options O;
  O.unsolicitedAt = phonesim::kCodeEverywhere;
  O.unsolicitedSeed = Seed;
  return O;
}

std::vector<Flavour> Flavours() {
  phonesim::Options EchoOff, Prefixed, Noisy, Everything = Chatty(11);
  EchoOff.echo = false;
  Prefixed.prefixedReplies = true;
  Noisy.noiseAfterOpen = true;
  Everything.echo = false;
  Everything.prefixedReplies = true;
  Everything.noiseAfterOpen = true;
  return {{"Plain", {}},
          {"CodesEverywhere", Chatty(0)},
          {"CodesSeeded", Chatty(5)},
          {"EchoOff", EchoOff},
          {"Prefixed", Prefixed},
          {"NoiseAfterOpen", Noisy},
          {"AllAtOnce", Everything}};
}

using FlavourParam = std::tuple<bool, Flavour>;

class PhoneFlavours : public PhoneTest, public ::testing::WithParamInterface<FlavourParam> {
 protected:
  void SetUp() override {
    phonesim::Options Options = std::get<1>(GetParam()).Options;
    Options.recordSize = 100;  // many records, codes between them
    Options.pageLines = 3;     // many pages, codes between them
    SetUpPhone(std::get<0>(GetParam()), Options);
    fs::create_directories(Dir.path() / "pc");
  }
};

// Every line a reply may not contain: any code of the standard set.
void ExpectNoCodeIn(const std::string& Text) {
  for (const std::string& Code : phonesim::kStandardCodes)
    EXPECT_EQ(Text.find(Code.substr(0, Code.find('\r'))), std::string::npos) << Text;
}

TEST_P(PhoneFlavours, EveryOperationTakesOnlyItsReply) {
  // Data that looks like codes and replies must come through byte for byte.
  const std::string Data = "RING\r\n+CMTI: \"SM\",3\r\nOK\r\n" + PatternBytes(900) + "\r\n+CMT: x\r\nOK\r\n";
  WriteBytes(Root() / "a/java/game.jar", Data);
  for (const char* Name : {"a.jad", "b.jad", "c.jad", "d.jad", "e.jad", "f.jad", "g.jad"})
    WriteBytes(Root() / "a/java" / Name, "x");

  ASSERT_EQ(OpenPhoneSession(), 0) << (LogLines.empty() ? "" : LogLines.back());
  EXPECT_EQ(FMState.ModelName, "SGH-X100");

  FMState.CurrentPath = "/java";
  const TListing* Listed = ListFolder();
  ASSERT_NE(Listed, nullptr);
  std::vector<std::string> Names;
  for (const TListEntry& E : Listed->Items) Names.push_back(E.Name);
  std::sort(Names.begin(), Names.end());
  EXPECT_EQ(Names, (std::vector<std::string>{"a.jad", "b.jad", "c.jad", "d.jad", "e.jad", "f.jad", "g.jad",
                                             "game.jar"}));

  std::string Result;
  ReadPhoneFile("/java/game.jar", Local("game.jar").string(), true, Result);
  EXPECT_EQ(Result, "OK");
  EXPECT_EQ(ReadBytes(Local("game.jar")), Data);

  WriteBytes(Local("up.jar"), Data + "tail");
  WritePhoneFile(Local("up.jar").string(), "/java/up.jar", true, Result);
  EXPECT_EQ(Result, "OK");
  EXPECT_EQ(ReadBytes(Root() / "a/java/up.jar"), Data + "tail");

  ErasePhoneFile("/java/a.jad", true, Result);
  EXPECT_EQ(Result, "OK");
  EXPECT_FALSE(fs::exists(Root() / "a/java/a.jad"));

  std::string Status, Body;
  ExecCommand("AT+CGSN", Status, Body);
  EXPECT_EQ(Status, "OK");
  EXPECT_EQ(IdentityValue("AT+CGSN", Body), "354000000000001");
  ExpectNoCodeIn(Body);
  EXPECT_EQ(Ui.Count(), 0u) << "no line was shown as an unrecognised reply";
}

std::string FlavourName(const ::testing::TestParamInfo<FlavourParam>& Info) {
  return std::string(std::get<0>(Info.param) ? "Blocking" : "Overlapped") + "_" +
         std::get<1>(Info.param).Name;
}

INSTANTIATE_TEST_SUITE_P(Phones, PhoneFlavours,
                         ::testing::Combine(::testing::Bool(), ::testing::ValuesIn(Flavours())), FlavourName);

// Exact wire forms, each piece in a read of its own.
class WireForms : public ScriptedPhoneTest {};

TEST_P(WireForms, CodeSplitAcrossReadsAndAMessageReadingOkAreSetAside) {
  ScriptedPhone Phone(Link(), [](const std::string& Line) -> std::vector<std::string> {
    if (Line == "AT+CGMM")
      return {"\r\n+CM", "T: \"+4930123\",,\"27/01/04,08:00:00+04\"\r\n", "OK\r\n", "\r\n+CMTI: \"SM\"",
              ",3\r\n\r\n+CGMM: \"SGH-X100\"\r\n\r\nOK\r\n"};
    if (Line == "AT+CREG?") return {"\r\n+CIEV: 2,3\r\n\r\n+CREG: 0,1\r\n", "\r\nOK\r\n"};
    return {};
  });
  const fs::path Trace = Dir.path() / "trace.txt";
  ASSERT_TRUE(porttrace::Open(Trace.string()));
  ASSERT_EQ(OpenPhoneSession(), 0) << (LogLines.empty() ? "" : LogLines.back());
  EXPECT_EQ(FMState.ModelName, "SGH-X100");
  std::string Status, Body;
  ExecCommand("AT+CREG?", Status, Body);  // its own answer stays, the indicator goes
  EXPECT_EQ(Status, "OK");
  EXPECT_EQ(Body, "+CREG: 0,1");
  porttrace::Open("");

  // Each code set aside is in the trace as such, and nothing else is.
  std::vector<std::string> SetAside;
  std::istringstream In(ReadBytes(Trace));
  for (std::string Line; std::getline(In, Line);)
    if (const size_t At = Line.find("[unsolicited, set aside] "); At != std::string::npos)
      SetAside.push_back(Line.substr(At + 25));
  std::string All;
  for (const std::string& L : SetAside) All += L + "|";
  for (const char* Code : {"+CMT: \"+4930123\"", "+CMTI: \"SM\",3", "+CIEV: 2,3"})
    EXPECT_NE(All.find(Code), std::string::npos) << Code << " not traced: " << All;
  EXPECT_EQ(All.find("SGH-X100"), std::string::npos) << All;
  EXPECT_EQ(All.find("+CREG"), std::string::npos) << All;
}

TEST_P(WireForms, CmeErrorWithANumberOrATextEndsTheExchangeAtOnce) {
  const std::vector<std::string> Errors{"+CME ERROR: 4", "+CME ERROR: operation not supported"};
  size_t Next = 0;
  ScriptedPhone Phone(Link(), [&](const std::string& Line) -> std::vector<std::string> {
    if (Line.starts_with("AT+FS")) return {"\r\n" + Errors[Next++ % Errors.size()] + "\r\n"};
    return {};
  });
  ASSERT_EQ(OpenPhoneSession(), 0);
  fs::create_directories(Dir.path() / "pc");
  WriteBytes(Dir.path() / "pc/up.bin", "data");
  FMState.PhoneDir = "/";  // no folder change before the transfers
  for (size_t i = 0; i < 6; ++i) {
    const auto Start = std::chrono::steady_clock::now();
    std::string Result, Body;
    if (i % 3 == 0) ErasePhoneFile("/x.bin", false, Result);
    if (i % 3 == 1) ReadPhoneFile("/x.bin", (Dir.path() / "pc/x.bin").string(), false, Result);
    if (i % 3 == 2) WritePhoneFile((Dir.path() / "pc/up.bin").string(), "/up.bin", false, Result);
    EXPECT_EQ(Result, Errors[i % 2]) << "operation " << i;
    EXPECT_LT(std::chrono::steady_clock::now() - Start, std::chrono::seconds(2)) << "waited for a time-out";
  }
  EXPECT_FALSE(fs::exists(Dir.path() / "pc/x.bin"));
}

INSTANTIATE_TEST_SUITE_P(Modes, WireForms, ::testing::Bool(), ModeName);

// A cable pulled in the middle of the session and plugged back: the port
// reads EIO and hangs up, the device and its link go, and a new device
// comes up later at the same link.
class Unplugging : public PhoneTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    SetUpPhone(GetParam());
    fs::create_directories(Dir.path() / "pc");
    WriteBytes(Root() / "a/java/game.jar", PatternBytes(3000));
  }

  bool WaitPluggedIn() {
    for (int i = 0; i < 500 && !Sim->pluggedIn(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return Sim->pluggedIn();
  }
};

TEST_P(Unplugging, TheLossSaysUnpluggedAndTheSamePortFindsThePhoneAgain) {
  ConnectReady();
  const std::string Before = Sim->slavePath();
  Sim->unplug(std::chrono::milliseconds(1500));
  std::string Result;
  ReadPhoneFile("/java/game.jar", Local("game.jar").string(), true, Result);
  EXPECT_EQ(Result, "DISCONNECT");
  EXPECT_FALSE(FMState.Connected);
  EXPECT_TRUE(PhoneUnplugged());
  EXPECT_FALSE(fs::exists(Local("game.jar")));
  EXPECT_NE(std::find_if(LogLines.begin(), LogLines.end(),
                         [](const std::string& L) { return L.starts_with("Телефон отключён"); }),
            LogLines.end());

  // While it is away a connect fails at once, says there is no device, and
  // the phone counts as unplugged still.
  Ui.Clear();
  EXPECT_EQ(OpenPhoneSession(), 1);
  ASSERT_EQ(Ui.Count(), 1u);
  EXPECT_TRUE(Ui.Boxes()[0].text.starts_with("Ошибка соединения с телефоном на COM3\nCOM3 не найден"))
      << Ui.Boxes()[0].text;
  EXPECT_TRUE(PhoneUnplugged());

  // Back under another device name, behind the same link.
  ASSERT_TRUE(WaitPluggedIn());
  EXPECT_NE(Sim->slavePath(), Before);
  ASSERT_EQ(OpenPhoneSession(), 0);
  EXPECT_FALSE(PhoneUnplugged());
  ReadPhoneFile("/java/game.jar", Local("game.jar").string(), true, Result);
  EXPECT_EQ(Result, "OK");
  EXPECT_EQ(ReadBytes(Local("game.jar")), PatternBytes(3000));
}

TEST_P(Unplugging, AHangUpWithTheDeviceStillThereIsNoUnplugging) {
  ConnectReady();
  Sim->addFault({phonesim::FaultKind::HangUp, "AT+FSFR", 100});
  std::string Result;
  ReadPhoneFile("/java/game.jar", Local("game.jar").string(), true, Result);
  EXPECT_EQ(Result, "DISCONNECT");
  EXPECT_FALSE(PhoneUnplugged());
}

INSTANTIATE_TEST_SUITE_P(Modes, Unplugging, ::testing::Bool(), ModeName);

// A program killed half-way through an upload: the phone goes on taking
// what comes as the file's data until its own time-out. The next program's
// connect says so and tries again until the phone has given the upload up.
struct CutLine {
  const char* Name;
  long Baud;
  int DataTimeoutMs;
  int QuietMs;  // the line rests this long after the kill before the next connect
};

const CutLine kCutLines[] = {
    // A second is ample for the simulated line to drop the dead program's
    // exclusive mode on a loaded machine, and well inside the time-out.
    {"FastLineAtOnce", 19200, 3000, 1000},
    // A retry moments later, as a user would: the first ATZ's own wait ages
    // the mark past the window, which must count from before it.
    {"SlowLineRetriedLater", 9600, 5000, 4500},
};

void PrintTo(const CutLine& L, std::ostream* Os) { *Os << L.Name; }

using CutParam = std::tuple<bool, CutLine>;

std::string CutName(const ::testing::TestParamInfo<CutParam>& Info) {
  return std::string(std::get<0>(Info.param) ? "Blocking" : "Overlapped") + std::get<1>(Info.param).Name;
}

class CutUpload : public PhoneTest, public ::testing::WithParamInterface<CutParam> {
 protected:
  void SetUp() override {
    setenv("XDG_CACHE_HOME", (Dir.path() / "cache").c_str(), 1);
    phonesim::Options Options;
    Options.lineBaud = Line().Baud;
    Options.dataTimeoutMs = Line().DataTimeoutMs;
    SetUpPhone(std::get<0>(GetParam()), Options);
    WriteBytes(Local("big.jar"), PatternBytes(40000));
  }
  void TearDown() override {
    PhoneTest::TearDown();
    unsetenv("XDG_CACHE_HOME");
  }
  static const CutLine& Line() { return std::get<1>(GetParam()); }
};

TEST_P(CutUpload, TheNextConnectWaitsUntilThePhoneGaveItUp) {
  // This program had a session on the line before, as a host left open has.
  ASSERT_EQ(OpenPhoneSession(), 0);
  ClosePhoneSession();
  const pid_t Uploader = fork();
  if (Uploader == 0) {
    // The killed program: blocking mode, no threads of its own.
    FMState.NewFMMode = true;
    FMState.ShowErrors = false;
    if (OpenPhoneSession() != 0) _exit(2);
    FMState.CurrentPath = "/java";
    if (!ListFolder()) _exit(3);
    std::string Result;
    WritePhoneFile(Local("big.jar").string(), "/java/big.jar", true, Result);
    _exit(4);
  }
  ASSERT_GT(Uploader, 0);
  for (int i = 0; i < 2000 && Sim->bytesReceived() < 6000; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  kill(Uploader, SIGKILL);
  int Status = 0;
  ASSERT_EQ(waitpid(Uploader, &Status, 0), Uploader);
  ASSERT_TRUE(WIFSIGNALED(Status)) << "the upload ended before it was cut: " << WEXITSTATUS(Status);
  // The simulated line drops the dead program's exclusive mode once it
  // sees no lock behind it, as a real device's last close does.
  std::this_thread::sleep_for(std::chrono::milliseconds(Line().QuietMs));

  const auto Start = std::chrono::steady_clock::now();
  ASSERT_EQ(OpenPhoneSession(), 0) << (LogLines.empty() ? "" : LogLines.back());
  EXPECT_LT(std::chrono::steady_clock::now() - Start, std::chrono::seconds(12));
  EXPECT_NE(
      std::find(LogLines.begin(), LogLines.end(),
                "Телефон ещё принимает данные прерванной закачки: соединение повторяется, пока он её не "
                "бросит"),
      LogLines.end());
  EXPECT_FALSE(fs::exists(Root() / "a/java/big.jar")) << "a cut upload stands on the phone";
  EXPECT_TRUE(fs::is_empty(Dir.path() / "cache/zorvik")) << "the mark of the cut upload stays";

  // The mark is gone: a phone that is merely silent fails at once again.
  ClosePhoneSession();
  Sim->addFault({phonesim::FaultKind::Error, "ATZ"});
  EXPECT_EQ(OpenPhoneSession(), 2);
}

INSTANTIATE_TEST_SUITE_P(Lines, CutUpload,
                         ::testing::Combine(::testing::Bool(), ::testing::ValuesIn(kCutLines)), CutName);

TEST(UnsolicitedCodes, OneTableTellsCodesFromReplies) {
  const std::pair<const char*, int> Cases[] = {
      {"RING", 1},
      {"RINGTONES", 0},
      {"+CRING: VOICE", 1},
      {"+CLIP: \"+4930123\",145", 1},
      {"+CMTI: \"SM\",3", 1},
      {"+CMT: \"+4930123\",,\"27/01/04\"", 2},
      {"+CBM: 88", 2},
      {"+CDS: 25", 2},                     // PDU form: its PDU follows
      {"+CDS: 6,53,\"+4930123\",145", 1},  // text form: one line
      {"+CREG: 1", 1},
      {"+CUSD: 0,\"Balance\",15", 1},
      {"+CCWV", 1},
      {"SGH-X100", 0},
      {"+CGMM: SGH-X100", 0},
      {"+FSDL: 1,\"a.jad\",0,\"2027/01/04\",\"08:00:00\",0,1", 0},
      {"+FSFR: 3,1,abc#OK#", 0},
      {"+CME ERROR: 3", 0},
      {"OK", 0},
  };
  for (const auto& [Line, Lines] : Cases) EXPECT_EQ(UnsolicitedLines(Line), Lines) << Line;
}

TEST(UnsolicitedCodes, TextCuttingWaitsForAWholeCodeAndLeavesRecordsAlone) {
  std::string Text = std::string("\xFF\x00RING\r\n", 8) + "+CMT: ,24\r\n0791";
  std::string Line;
  EXPECT_FALSE(CutReplyLine(Text, Line));  // the PDU line has not come whole
  EXPECT_EQ(Text, "+CMT: ,24\r\n0791");
  Text += "13\r\nOK\r\nrest";
  ASSERT_TRUE(CutReplyLine(Text, Line));
  EXPECT_EQ(Line, "OK");
  EXPECT_EQ(Text, "rest");

  std::string Records = "\r\n+CIEV: 2,3\r\n+FSFR: 6,2,RING\r\n#OK#\r\n";
  EXPECT_TRUE(SetAsideUnsolicited(Records));
  EXPECT_EQ(Records, "+FSFR: 6,2,RING\r\n#OK#\r\n");
  std::string Partial = "+CDS: 25\r\n07";
  EXPECT_FALSE(SetAsideUnsolicited(Partial));
  EXPECT_EQ(Partial, "+CDS: 25\r\n07");
}

}  // namespace
}  // namespace fileman_test
