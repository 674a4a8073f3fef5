// SPDX-License-Identifier: GPL-2.0-or-later
// The Java suite registry: its records, the choice of entries, and the
// rebuild against the simulated phone.
#include "FileMan/SuiteRegistry.h"

#include "plugin/test/fileman/PhoneSession.h"

namespace {

using namespace fileman_test;

// BuildSuiteRegistry is the plug-in's own writer, so tests that also parse with ParseSuiteRegistry
// check the pair; the literal byte strings below pin the format itself.
std::string Records(const std::vector<std::string>& Entries) { return BuildSuiteRegistry(Entries); }

// Entries keep the order given here, which the tests of ChooseRegistryEntries rely on. The size
// matters too: a descriptor of 0 bytes is not registered.
TListing ListingOf(std::initializer_list<std::pair<const char*, int32_t>> Entries) {
  TListing L;
  for (const auto& [Name, Size] : Entries) L.Add(Name, Size);
  return L;
}

using Strings = std::vector<std::string>;

// ---- the record format -------------------------------------------------------

TEST(RegistryRecords, LengthIsBigEndianBytesOfUtf8) {
  // The explicit length of 8 is needed because the zero bytes would otherwise end the literal at
  // once. Each record is two length bytes and two bytes of text.
  EXPECT_EQ(Records({"A_", "B_"}), std::string("\0\2A_\0\2B_", 8));
  // Four Cyrillic letters of two bytes and the underscore make 9, so the length counts bytes, not
  // characters.
  EXPECT_EQ(Records({"Игра_"}), std::string("\0\x09", 2) + "Игра_");
  // 300 is 0x012C, high byte first.
  EXPECT_EQ(Records({std::string(300, 'x')}).substr(0, 2), "\x01\x2C");
  EXPECT_EQ(Records({}), "");
  // 65535 bytes at most, cut on a whole character.
  std::string Cyrillic;
  // 80000 bytes, well past what a two-byte length can state.
  for (int I = 0; I < 40000; ++I) Cyrillic += "ж";
  const std::string Built = Records({Cyrillic});
  // 65535 is odd and would split a two-byte letter, so the cut falls one byte lower.
  EXPECT_EQ(Built.substr(0, 2), "\xFF\xFE");  // 65534 bytes: 32767 letters
  EXPECT_EQ(Built.size(), 2u + 65534);
}

// Parsing stops at the first record that does not fit and keeps what came before it. Full is 14
// bytes; without its last one, "C_" still claims two bytes but has one, and is dropped. An empty
// record is no end mark: it yields an empty entry and parsing goes on.
TEST(RegistryRecords, ParseTable) {
  const std::string Full = Records({"A_", "Old_", "C_"});
  struct {
    const char* Label;
    std::string Bytes;
    Strings Entries;
  } const kCases[] = {
      {"whole records", Full, {"A_", "Old_", "C_"}},
      {"empty file", "", {}},
      {"record running past the end", Full.substr(0, Full.size() - 1), {"A_", "Old_"}},
      {"lone length byte at the end", Records({"A_"}) + "\x01", {"A_"}},
      {"absurd length first", std::string("\xFF\xFF", 2) + "A_", {}},
      {"empty record", std::string("\0\0", 2) + Records({"A_"}), {"", "A_"}},
  };
  for (const auto& C : kCases) {
    SCOPED_TRACE(C.Label);
    EXPECT_EQ(ParseSuiteRegistry(C.Bytes), C.Entries);
  }
}

TEST(RegistryRecords, OnlyTheFirst32768BytesCount) {
  Strings Many;
  // Counting from 1000 keeps the number at four digits, so that all records have the same size and
  // the division below is exact about whole records.
  for (int I = 0; I < 1000; ++I) Many.push_back(std::string(39, 'a') + std::to_string(1000 + I));
  const std::string Bytes = Records(Many);  // 45 bytes a record
  ASSERT_GT(Bytes.size(), kRegistryReadLimit);
  const Strings Parsed = ParseSuiteRegistry(Bytes);
  // 728 records fill 32760 bytes; the 8 bytes left before the limit begin a record that is cut,
  // and so dropped.
  ASSERT_EQ(Parsed.size(), kRegistryReadLimit / 45);
  EXPECT_EQ(Parsed, Strings(Many.begin(), Many.begin() + long(Parsed.size())));
}

// ---- choosing the entries --------------------------------------------------------

TEST(RegistryEntries, EntryOfADescriptor) {
  // What is removed is "suite.jad" without the underscore before it, so the entry keeps that
  // underscore. Other descriptors lose just their extension, in either case of letters.
  EXPECT_EQ(SuiteEntryOfJad("A_suite.jad"), "A_");
  EXPECT_EQ(SuiteEntryOfJad("My_Game_suite.jad"), "My_Game_");
  EXPECT_EQ(SuiteEntryOfJad("Game.jad"), "Game");
  EXPECT_EQ(SuiteEntryOfJad("_suite.jad"), "_");
  EXPECT_EQ(SuiteEntryOfJad("x.y.JAD"), "x.y");
}

TEST(RegistryEntries, ChoiceTable) {
  const std::string Cut43 = std::string(39, 'L') + ".jad";  // a name the phone cut to 43 bytes
  // Guards the cases below: with any other length the name would not count as cut, and the prefix
  // rule would not apply.
  ASSERT_EQ(Cut43.size(), kPhoneCutNameBytes);
  const TListing Folder = ListingOf({{"A_suite.jad", 100}, {"A_suite.jar", 900}, {"B_suite.jad", 120}});
  const TListing WithEmpty = ListingOf({{"A_suite.jad", 100}, {"E_suite.jad", 0}, {"G.JAD", 5}});
  // The second name also has 43 bytes but is no descriptor: it can keep an entry alive, yet adds
  // none of its own.
  const TListing WithCut = ListingOf({{Cut43.c_str(), 300}, {(std::string(38, 'M') + ".jad1").c_str(), 1}});
  struct {
    const char* Label;
    const TListing& Listing;
    Strings Present;
    bool Keep;
    Strings Expected;
  } const kCases[] = {
      {"new registry in listing order", Folder, {}, false, {"A_", "B_"}},
      {"present entries dropped without keep", Folder, {"Old_", "A_"}, false, {"A_", "B_"}},
      {"keep: unmatched entries dropped", Folder, {"A_", "Old_", "C_"}, true, {"A_", "B_"}},
      {"keep: order of the registry first", Folder, {"B_", "A_"}, true, {"B_", "A_"}},
      {"empty descriptor not registered", WithEmpty, {}, false, {"A_", "G"}},
      {"keep: entry longer than a cut name",
       WithCut,
       {std::string(39, 'L') + "_suite_", "Other_"},
       true,
       {std::string(39, 'L') + "_suite_", std::string(39, 'L')}},
      {"keep: entry that begins a cut name",
       WithCut,
       {std::string(20, 'L')},
       true,
       {std::string(20, 'L'), std::string(39, 'L')}},
      {"keep: 43 bytes of another extension count too",
       WithCut,
       {std::string(38, 'M') + "x"},
       true,
       {std::string(38, 'M') + "x", std::string(39, 'L')}},
  };
  // With keep, surviving entries come first in the registry's order, then the descriptors not yet
  // listed in the folder's order. From "A_", "Old_", "C_" and the descriptors of A and B, "A_"
  // stays and "B_" is added.
  for (const auto& C : kCases) {
    SCOPED_TRACE(C.Label);
    EXPECT_EQ(ChooseRegistryEntries(C.Present, C.Listing, C.Keep), C.Expected);
  }
}

TEST(RegistryEntries, StayRules) {
  const TListing L = ListingOf({{"Game_suite.jad", 10}, {"Plain.jad", 10}});
  EXPECT_TRUE(RegistryEntryStays("Game_", L));  // Game_ + suite.jad
  // "Game" would need a "Gamesuite.jad", since the entry itself must bring the underscore.
  EXPECT_FALSE(RegistryEntryStays("Game", L));
  EXPECT_FALSE(RegistryEntryStays("Plain", L));  // not a suite ending
  EXPECT_FALSE(RegistryEntryStays("Gam", L));    // prefixes count for 43-byte names only
}

// ---- the rebuild on the simulated phone --------------------------------------------

class Rebuild : public PhoneTest, public ::testing::WithParamInterface<bool> {
 protected:
  // SetUpPhone resets the plug-in's state, so DataDir is set after it. The folder takes the
  // rebuild's work file.
  void SetUp() override {
    SetUpPhone(GetParam());
    FMState.DataDir = (Dir.path() / "data").string() + "/";
    fs::create_directories(Dir.path() / "data");
  }
  fs::path Java() const { return Root() / "a" / "java"; }
  void PutOnPhone(const std::string& Name, const std::string& Bytes) { WriteBytes(Java() / Name, Bytes); }

  // As the recompile call does: connect, enter /java, then rebuild.
  void RunRebuild(bool Keep) {
    // A failed ASSERT leaves this helper but not the calling test, whose checks still run.
    ASSERT_EQ(OpenPhoneSession(), 0);
    // Drops the commands of the connect, so that the log starts with the folder change.
    Sim->clearLog();
    ChangePhoneDir("/java");
    FMState.CurrentPath = "/java";
    RebuildSuiteRegistry(Keep);
  }
  // The AT commands the phone received, each as its name and first quoted argument.
  Strings PhoneCommands() const {
    // A logged line such as AT+FSCD="/a/java" becomes "AT+FSCD /a/java"; later arguments are left
    // out. Lines that do not begin with AT are skipped. A command without quotes gets an empty
    // argument and so ends in a blank.
    Strings Commands;
    for (const std::string& L : Sim->commandLog()) {
      if (L.rfind("AT", 0) != 0) continue;
      const size_t Open = L.find('"'), Close = L.find('"', Open + 1);
      const std::string Argument = Open == std::string::npos ? "" : L.substr(Open + 1, Close - Open - 1);
      Commands.push_back(L.substr(0, L.find('=')) + " " + Argument);
    }
    return Commands;
  }
  // Reads the simulated phone's folder directly, not over the line, so it adds nothing to the
  // command log. A missing file reads as an empty registry.
  Strings PhoneRegistry() const { return ParseSuiteRegistry(ReadBytes(Java() / "suitesList.utf")); }
};

TEST_P(Rebuild, FolderSuitesInListingOrder) {
  PutOnPhone("A_suite.jad", "MIDlet-Name: A\n");
  PutOnPhone("A_suite.jar", "PK-archive-bytes");
  PutOnPhone("B_suite.jad", "MIDlet-Name: B\n");
  PutOnPhone("suitesList.utf", "");
  PutOnPhone("suitesName.utf", "old marker");
  RunRebuild(false);
  EXPECT_EQ(PhoneRegistry(), Strings({"A_", "B_"}));
  // Checked as raw bytes as well, since PhoneRegistry goes through the plug-in's own parser.
  EXPECT_EQ(ReadBytes(Java() / "suitesList.utf"), std::string("\0\2A_\0\2B_", 8));
  // The marker is plain text, without the length bytes of the registry.
  EXPECT_EQ(ReadBytes(Java() / "suitesName.utf"), "Zemby");
  // An empty registry is not read; both files are erased before they are written.
  EXPECT_EQ(PhoneCommands(),
            Strings({"AT+FSCD /a/java", "AT+FSDL /a/java", "AT+FSFE suitesList.utf", "AT+FSFE suitesName.utf",
                     "AT+FSFW suitesList.utf", "AT+FSFW suitesName.utf"}));
  // A rebuild must clear away its own work file, whose name begins with "temp".
  for (const auto& Left : fs::directory_iterator(Dir.path() / "data"))
    EXPECT_NE(Left.path().filename().string().rfind("temp", 0), 0u) << "work file left: " << Left.path();
  EXPECT_FALSE(FMState.Busy);
}

// gtest expands parameters when the program starts, so the Rebuild test further down runs in both
// modes too.
INSTANTIATE_TEST_SUITE_P(PortModes, Rebuild, ::testing::Bool(), ModeName);

// Another program rebuilding another phone's registry through the same
// folder at the same moment has its own work file there: a rebuild must
// neither take it away nor write into it, or one phone gets the other's.
TEST_P(Rebuild, LeavesAnotherRebuildsWorkFileAlone) {
  const std::string Theirs = std::string("\0\6Other_", 8);
  for (const char* Name : {"temp.dat", "temp-AbCdEf.dat"}) WriteBytes(Dir.path() / "data" / Name, Theirs);
  PutOnPhone("Mine_suite.jad", "MIDlet-Name: Mine\n");
  RunRebuild(false);
  EXPECT_EQ(PhoneRegistry(), Strings({"Mine_"}));
  // Comparing the bytes catches both kinds of damage, as a deleted file reads as empty.
  for (const char* Name : {"temp.dat", "temp-AbCdEf.dat"}) {
    EXPECT_EQ(ReadBytes(Dir.path() / "data" / Name), Theirs) << Name;
  }
}

// A suite name of its own lets these tests share the fixture yet run in one port mode.
class RebuildBlocking : public Rebuild {};

TEST_P(RebuildBlocking, KeepExistingDropsEntriesWithoutDescriptor) {
  PutOnPhone("A_suite.jad", "a");
  PutOnPhone("A_suite.jar", "jar");
  PutOnPhone("B_suite.jad", "b");
  PutOnPhone("suitesList.utf", Records({"A_", "Old_", "C_"}));
  RunRebuild(true);
  EXPECT_EQ(PhoneRegistry(), Strings({"A_", "B_"}));
  // The registry has content and is read before it is erased. There was no suitesName.utf on the
  // phone, so no erase is sent for it.
  EXPECT_EQ(PhoneCommands(),
            Strings({"AT+FSCD /a/java", "AT+FSDL /a/java", "AT+FSFR suitesList.utf", "AT+FSFE suitesList.utf",
                     "AT+FSFW suitesList.utf", "AT+FSFW suitesName.utf"}));
  EXPECT_EQ(ReadBytes(Java() / "suitesName.utf"), "Zemby");
}

TEST_P(RebuildBlocking, EntryOfACutDescriptorNameSurvives) {
  const std::string Cut = std::string(39, 'K') + ".jad";  // as long as the phone keeps names
  PutOnPhone(Cut, "k");
  PutOnPhone("B_suite.jad", "b");
  // The entry of a descriptor whose full name is longer than the phone keeps. The 39 letters left
  // in the listing are its beginning, which is enough to hold it; "Gone_" matches nothing and
  // goes.
  const std::string Hidden = std::string(39, 'K') + "_suite_";
  PutOnPhone("suitesList.utf", Records({Hidden, "Gone_"}));
  RunRebuild(true);
  // The cut name still adds an entry of its own, after "B_" because the folder lists B_suite.jad
  // first.
  EXPECT_EQ(PhoneRegistry(), Strings({Hidden, "B_", std::string(39, 'K')}));
}

TEST_P(RebuildBlocking, RecordRunningPastTheEndKeepsTheRecordsBefore) {
  PutOnPhone("A_suite.jad", "a");
  PutOnPhone("B_suite.jad", "b");
  // The second record claims 48 bytes and has three.
  PutOnPhone("suitesList.utf", Records({"B_"}) + std::string("\0\x30Old", 5));
  RunRebuild(true);
  // "B_" before "A_" shows that the first record was read: a registry built from the folder alone
  // would start with "A_".
  EXPECT_EQ(PhoneRegistry(), Strings({"B_", "A_"}));
}

TEST_P(RebuildBlocking, WithoutKeepThePresentRegistryIsOnlyReplaced) {
  PutOnPhone("A_suite.jad", "a");
  PutOnPhone("suitesList.utf", Records({"Z_", "A_"}));
  RunRebuild(false);
  // "A_", both in the old registry and in the folder, comes once.
  EXPECT_EQ(PhoneRegistry(), Strings({"A_"}));
}

TEST_P(RebuildBlocking, FolderWithoutCompileAttributeSendsNothing) {
  PutOnPhone("A_suite.jad", "a");
  ASSERT_EQ(OpenPhoneSession(), 0);
  ChangePhoneDir("/Other");
  FMState.CurrentPath = "/Other";
  // Cleared after the folder change, so that an empty log means the rebuild itself sent nothing.
  // RunRebuild cannot serve here, as it goes to /java.
  Sim->clearLog();
  RebuildSuiteRegistry(true);
  EXPECT_TRUE(Sim->commandLog().empty());
  EXPECT_FALSE(fs::exists(Java() / "suitesList.utf"));
  EXPECT_FALSE(fs::exists(Java() / "suitesName.utf"));
}

TEST_P(RebuildBlocking, InPimsModeNothingApplies) {
  PutOnPhone("A_suite.jad", "a");
  // Set before the connect. The folder and its descriptor are the ones the other tests rebuild
  // from, so the mode alone makes the difference.
  FMState.PIMS = true;
  ASSERT_EQ(OpenPhoneSession(), 0);
  ChangePhoneDir("/java");
  FMState.CurrentPath = "/java";
  Sim->clearLog();
  RebuildSuiteRegistry(true);
  EXPECT_TRUE(Sim->commandLog().empty());
  EXPECT_FALSE(fs::exists(Java() / "suitesList.utf"));
}

INSTANTIATE_TEST_SUITE_P(Blocking, RebuildBlocking, ::testing::Values(true), ModeName);

}  // namespace
