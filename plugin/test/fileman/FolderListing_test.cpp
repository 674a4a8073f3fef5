// SPDX-License-Identifier: GPL-2.0-or-later
// Folder listings, their cache and folder changes against a phone.
#include "plugin/test/fileman/PhoneSession.h"

namespace fileman_test {
namespace {

// Checks what ListFolder returns for FMState.CurrentPath and which commands it costs: listings
// from the phone, repeats from the cache, PIMS listings, lost or silent lines and names with path
// parts in them. Entries turns a listing into name and value pairs, so that one comparison covers
// content and order; a null listing gives an empty vector. The tests open the session first and
// set CurrentPath afterwards, because a fresh session stands at "/".
std::vector<std::pair<std::string, int32_t>> Entries(const TListing* List) {
  std::vector<std::pair<std::string, int32_t>> Out;
  if (List)
    for (const TListEntry& E : List->Items) Out.emplace_back(E.Name, E.Value);
  return Out;
}

class ListingTest : public PhoneTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    SetUpPhone(GetParam());
    // The comma lies inside a quoted name, so a reply split at every comma would break this entry.
    WriteBytes(Root() / "a/java/a,b.jad", "12345");
    WriteBytes(Root() / "a/java/x.jar", "abc");
    fs::create_directories(Root() / "a/java/sub");
  }
};

TEST_P(ListingTest, SecondListingComesFromTheCache) {
  ASSERT_EQ(OpenPhoneSession(), 0);
  FMState.CurrentPath = "/java";
  EXPECT_TRUE(EntryExists("/java/x.jar"));  // lists /java from the phone first
  TListing* First = FMState.Listing;
  // A folder is listed with the value 0 in this mode, the same number an empty file would have.
  EXPECT_EQ(Entries(First),
            (std::vector<std::pair<std::string, int32_t>>{{"a,b.jad", 5}, {"sub", 0}, {"x.jar", 3}}));
  EXPECT_EQ(GetAttrValue(FMState.DirLine, "compile"), "suitesList.utf");
  // The pointers are compared, not the contents: the cache must hand back the very same listing.
  EXPECT_EQ(ListFolder(), First);
  EXPECT_EQ(EntrySize("x.jar"), 3);
  // A missing name also gives 0, so a size cannot tell whether an entry exists; EntryExists does
  // that.
  EXPECT_EQ(EntrySize("/java/none"), 0);
  EXPECT_EQ(CommandsStartingWith("AT+FSDL"), 1u);
  // The phone is asked for the alias from the model file, /a/java, not for the host's path /java.
  EXPECT_EQ(Sim->commandLog().back(), "AT+FSDL=\"/a/java\"");
  EXPECT_FALSE(FMState.Busy);
  EXPECT_EQ(FMState.Progress, 100);
}

TEST_P(ListingTest, PimsListingStartsWithThePhonesFolders) {
  FMState.PIMS = true;
  ASSERT_EQ(OpenPhoneSession(), 0);
  // PIMS mode has no folder table to translate with, so the path is already the phone's own.
  FMState.CurrentPath = "/a/java";
  // Folders come first and carry -1 instead of 0; "sub" must not turn up a second time among the
  // files.
  EXPECT_EQ(Entries(ListFolder()),
            (std::vector<std::pair<std::string, int32_t>>{{"sub", -1}, {"a,b.jad", 5}, {"x.jar", 3}}));
  EXPECT_EQ(FMState.DirLine, "");
  const auto Log = Sim->commandLog();
  EXPECT_NE(std::find(Log.begin(), Log.end(), "AT+FSDI=\"/a/java\""), Log.end());
  EXPECT_EQ(Log.back(), "AT+FSDL=\"/a/java\"");
}

TEST_P(ListingTest, LostConnectionLeavesNoListingAndReconnectLists) {
  ASSERT_EQ(OpenPhoneSession(), 0);
  FMState.CurrentPath = "/java";
  Sim->addFault({phonesim::FaultKind::HangUp, "AT+FSDL", 10});
  EXPECT_EQ(ListFolder(), nullptr);
  EXPECT_FALSE(EntryExists("/java/x.jar"));
  EXPECT_FALSE(FMState.Busy);
  ReleaseSession();
  ASSERT_EQ(OpenPhoneSession(), 0);
  // Set again so that the test does not depend on the path the reconnect leaves. Three entries
  // then show that the broken listing was not kept in the cache.
  FMState.CurrentPath = "/java";
  EXPECT_EQ(Entries(ListFolder()).size(), 3u);
}

TEST_P(ListingTest, FolderChangeRefusedByThePhoneIsNotAnError) {
  ASSERT_EQ(OpenPhoneSession(), 0);
  Sim->addFault({phonesim::FaultKind::Error, "AT+FSCD"});
  // An ERROR still counts as an answer, so the call succeeds and the session stays. Silence is
  // treated differently, see SilentFolderChangeClosesTheSession.
  EXPECT_TRUE(ChangePhoneDir("/java"));
  EXPECT_TRUE(FMState.Connected);
  EXPECT_EQ(Ui.Count(), 0u);
  EXPECT_EQ(LogLines.back(), "Переход в каталог /java");
  EXPECT_EQ(Sim->commandLog().back(), "AT+FSCD=\"/a/java\"");
}

TEST_P(ListingTest, FolderWithoutAliasListsTheEmptyPhonePath) {
  FMState.ModelFile =
      SplitModelText("<filemanager model=\"SGH-X100\">\r\n<dir name=\"/bare\">\r\n</filemanager>\r\n");
  ASSERT_EQ(OpenPhoneSession(), 0);
  FMState.CurrentPath = "/bare";
  ListFolder();
  // Without an alias the phone path is empty; the folder's name is not used in its place.
  EXPECT_EQ(Sim->commandLog().back(), "AT+FSDL=\"\"");
}

// Waits out the silence limit once.
TEST_F(PhoneTest, SilentFolderChangeClosesTheSession) {
  // The plain fixture has no parameter, so the test picks one port mode itself and the wait
  // happens once.
  SetUpPhone(true);
  ASSERT_EQ(OpenPhoneSession(), 0);
  Sim->addFault({phonesim::FaultKind::Silent, "AT+FSCD"});
  EXPECT_FALSE(ChangePhoneDir("/java"));
  EXPECT_FALSE(FMState.Connected);
  EXPECT_FALSE(FMState.SessionOpen);
  EXPECT_FALSE(FMState.Busy);
  ASSERT_EQ(Ui.Count(), 1u);
  EXPECT_EQ(Ui.Boxes()[0].text, "Ошибка: Телефон не отвечает");
  Sim->clearLog();
  FMState.CurrentPath = "/java";
  EXPECT_EQ(ListFolder(), nullptr);  // asks nothing of a closed port
  EXPECT_TRUE(Sim->commandLog().empty());
}

INSTANTIATE_TEST_SUITE_P(Modes, ListingTest, ::testing::Bool(), ModeName);

using HostileListingTest = ScriptedPhoneTest;

TEST_P(HostileListingTest, NamesThatPointElsewhereAreEscaped) {
  ScriptedPhone Phone(Link(), [](const std::string& Line) -> std::vector<std::string> {
    if (Line.rfind("AT+FSDL", 0) != 0) return {};
    // The answer arrives in two parts, and the last field of a record becomes the entry's value.
    return {"\r\n+FSDL: 1,\"..\",0,\"\",\"\",0,1\r\n+FSDL: 2,\"../../etc/passwd\",0,\"\",\"\",0,2\r\n",
            "+FSDL: 3,\"a\\b\",0,\"\",\"\",0,3\r\n+FSDL: 4,\"good.jad\",0,\"\",\"\",0,4\r\n\r\nOK\r\n"};
  });
  ASSERT_EQ(OpenPhoneSession(), 0);
  FMState.CurrentPath = "/java";
  // A name that is ".." as a whole has its dots escaped. In the longer name escaping the slashes
  // is enough, since the dots are then ordinary characters, as in "good.jad".
  EXPECT_EQ(Entries(ListFolder()),
            (std::vector<std::pair<std::string, int32_t>>{
                {"%2E%2E", 1}, {"..%2F..%2Fetc%2Fpasswd", 2}, {"a%5Cb", 3}, {"good.jad", 4}}));
}

INSTANTIATE_TEST_SUITE_P(Modes, HostileListingTest, ::testing::Bool(), ModeName);

}  // namespace
}  // namespace fileman_test
