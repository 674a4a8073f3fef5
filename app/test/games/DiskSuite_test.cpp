// SPDX-License-Identifier: GPL-2.0-or-later
// Games picked on disk, on real files: which .jar a .jad goes with, the
// descriptor made for a lone .jar (it passes the checks before install),
// and why the other files are refused.
#include "games/DiskSuite.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/test/games/JarMaker.h"
#include "games/GameCheck.h"
#include "platform/test/TestFiles.h"

namespace fs = std::filesystem;
using namespace games;
using gamestest::Lines;
using gamestest::MakeJar;
using gamestest::WriteFile;

namespace {

// Tests how a file picked on disk becomes a suite to install, or a refusal with its reason. Each
// table row fills a fresh temporary folder through its own function, names the file handed to
// PickDiskSuite, and states either the expected files and phone name or the expected refusal. The
// last test writes the descriptor made for a lone .jar to disk, reads it back and passes it to
// CheckGame, so the picker and the checks have to agree. The archives written by kJar take their
// manifest from the attributes below.
const std::vector<std::pair<std::string, std::string>> kManifest = {
    {"Manifest-Version", "1.0"},           {"Created-By", "a build tool"},
    {"MIDlet-1", "Tetra, , sample.Tetra"}, {"MIDlet-Name", "Tetra"},
    {"MIDlet-Vendor", "Sample Games"},     {"MIDlet-Version", "1.0.2"},
    {"MicroEdition-Profile", "MIDP-1.0"},  {"MicroEdition-Configuration", "CLDC-1.0"}};

// The size of 1 fits no archive, yet such a .jad must be picked: comparing sizes is left to
// CheckGame.
std::string Jad(const std::string& jarUrl) {
  return Lines({{"MIDlet-Name", "Tetra"}, {"MIDlet-Jar-URL", jarUrl}, {"MIDlet-Jar-Size", "1"}});
}

struct TPickCase {
  const char* label;
  std::function<void(const fs::path& dir)> make;  // the files in the folder
  std::string picked;                             // the file picked, in the folder
  // Picked: the .jad and .jar taken and the phone base; refused: why.
  std::string jad, jar, phoneBase;
  // Its presence decides which half of the test runs; rows for a picked suite leave it out.
  std::optional<TDiskRefusal> refusal;
  // The .jar names looked for, in order: the .jad's own base name first, then the name its URL
  // gives.
  std::vector<std::string> wanted;
  // Fields left out at the end of a row are empty and still compared. So
  // "jad_whose_jar_is_missing" expects no JarUrl, though its .jad has one: the URL is a plain file
  // name and appears in Wanted instead.
  std::string jarUrl, problemKey;
};

void PrintTo(const TPickCase& c, std::ostream* os) { *os << c.label; }

class PickTest : public ::testing::TestWithParam<TPickCase> {};

TEST_P(PickTest, FindsTheSuiteOrSaysWhyNot) {
  const TPickCase& c = GetParam();
  testfiles::TempDir dir;
  c.make(dir.path());
  const TDiskPick pick = PickDiskSuite((dir.path() / c.picked).string());
  if (c.refusal) {
    // The streamed text is evaluated just on failure, which is when Suite exists.
    ASSERT_FALSE(pick.Suite) << pick.Suite->Jar;
    EXPECT_EQ(pick.Refusal, *c.refusal);
    EXPECT_EQ(pick.Wanted, c.wanted);
    EXPECT_EQ(pick.JarUrl, c.jarUrl);
    EXPECT_EQ(pick.Problem ? pick.Problem->Key : std::string(), c.problemKey);
    return;
  }
  ASSERT_TRUE(pick.Suite);
  // An empty name is not joined to the folder, as that would give the folder's own path instead of
  // an empty string.
  EXPECT_EQ(pick.Suite->Jad, c.jad.empty() ? std::string() : (dir.path() / c.jad).string());
  EXPECT_EQ(pick.Suite->Jar, (dir.path() / c.jar).string());
  EXPECT_EQ(pick.Suite->PhoneBase, c.phoneBase);
  // A descriptor is made exactly when no .jad was found on disk.
  EXPECT_EQ(pick.Suite->MadeJad.empty(), !c.jad.empty());
  // The phone must be able to keep the name as it is: "My Game.v2" has already become
  // "My_Game_v2_suite".
  EXPECT_FALSE(PhoneNameProblem(pick.Suite->PhoneBase));
}

// A failed ASSERT_TRUE marks the test as failed but returns from this lambda alone.
const auto kJar = [](const fs::path& p) {
  ASSERT_TRUE(MakeJar(p, {{"META-INF/MANIFEST.MF", Lines(kManifest)}}));
};

// The name decides before the content does: notes.txt holds descriptor text and is still no suite.
// A folder is refused as such, even when it is called games.jad.
INSTANTIATE_TEST_SUITE_P(
    Disk, PickTest,
    ::testing::Values(
        TPickCase{"jad_with_its_jar",
                  [](const fs::path& d) {
                    // The URL names a file that is not there; the .jar with the .jad's own base
                    // name must be found without it.
                    WriteFile(d / "tetra.jad", Jad("elsewhere.jar"));
                    kJar(d / "tetra.jar");
                  },
                  "tetra.jad", "tetra.jad", "tetra.jar", "tetra_suite"},
        TPickCase{"jad_with_the_jar_its_url_names",
                  [](const fs::path& d) {
                    // There is no game.jar, so the picker has to turn to the name in the URL.
                    WriteFile(d / "game.jad", Jad("tetra-1.0.jar"));
                    kJar(d / "tetra-1.0.jar");
                  },
                  "game.jad", "game.jad", "tetra-1.0.jar", "game_suite"},
        TPickCase{"jar_picked_beside_its_jad",
                  [](const fs::path& d) {
                    WriteFile(d / "tetra.jad", Jad("tetra.jar"));
                    kJar(d / "tetra.jar");
                  },
                  "tetra.jar", "tetra.jad", "tetra.jar", "tetra_suite"},
        TPickCase{"lone_jar", [](const fs::path& d) { kJar(d / "My Game.v2.jar"); }, "My Game.v2.jar", "",
                  "My Game.v2.jar", "My_Game_v2_suite"},
        TPickCase{"jad_whose_jar_is_missing",
                  [](const fs::path& d) { WriteFile(d / "game.jad", Jad("other.jar")); },
                  "game.jad",
                  "",
                  "",
                  "",
                  TDiskRefusal::NoJar,
                  {"game.jar", "other.jar"}},
        TPickCase{"jad_whose_url_is_no_file_name",
                  [](const fs::path& d) {
                    WriteFile(d / "game.jad", Jad("http://games.test/game.jar"));
                    // Lies in a subfolder, which must not be searched.
                    kJar(d / "sub/game.jar");
                  },
                  "game.jad",
                  "",
                  "",
                  "",
                  TDiskRefusal::NoJar,
                  {"game.jar"},
                  "http://games.test/game.jar"},
        TPickCase{"jar_without_midlets",
                  [](const fs::path& d) {
                    // The manifest can be read and lacks just MIDlet-1, so the refusal has to name
                    // that key.
                    ASSERT_TRUE(
                        MakeJar(d / "lib.jar", {{"META-INF/MANIFEST.MF", Lines({{"Manifest-Version", "1.0"},
                                                                                {"MIDlet-Name", "Lib"},
                                                                                {"MIDlet-Vendor", "V"},
                                                                                {"MIDlet-Version", "1"}})}}));
                  },
                  "lib.jar",
                  "",
                  "",
                  "",
                  TDiskRefusal::NotAMidlet,
                  {},
                  "",
                  "MIDlet-1"},
        TPickCase{"jar_that_is_no_archive", [](const fs::path& d) { WriteFile(d / "fake.jar", "not a zip"); },
                  "fake.jar", "", "", "", TDiskRefusal::Unreadable},
        TPickCase{"not_a_suite", [](const fs::path& d) { WriteFile(d / "notes.txt", "MIDlet-Name: x\n"); },
                  "notes.txt", "", "", "", TDiskRefusal::NotASuite},
        TPickCase{"folder", [](const fs::path& d) { fs::create_directories(d / "games.jad"); }, "games.jad",
                  "", "", "", TDiskRefusal::NotAFile},
        TPickCase{"missing", [](const fs::path&) {}, "gone.jad", "", "", "", TDiskRefusal::NotFound}),
    [](const auto& info) { return std::string(info.param.label); });

// The descriptor made for a lone .jar carries the suite's attributes, not
// the manifest's own, names the .jar as the phone stores it, and passes
// the checks a catalogue game passes.
TEST(MadeDescriptor, HasTheSuitesAttributesAndPassesTheChecks) {
  testfiles::TempDir dir;
  kJar(dir / "tetra.jar");
  const TDiskPick pick = PickDiskSuite((dir / "tetra.jar").string());
  ASSERT_TRUE(pick.Suite);
  // ReadJad and CheckGame take paths, so the text has to be on disk first.
  WriteFile(dir / "made.jad", pick.Suite->MadeJad);
  const TDescriptorResult made = ReadJad((dir / "made.jad").string());
  ASSERT_TRUE(made.Descriptor) << made.Error;
  EXPECT_FALSE(made.Descriptor->Find("Manifest-Version"));
  EXPECT_FALSE(made.Descriptor->Find("Created-By"));
  EXPECT_EQ(made.Descriptor->Value("MIDlet-1"), "Tetra, , sample.Tetra");
  EXPECT_EQ(made.Descriptor->JarUrl(), "tetra_suite.jar");
  // Has to be the exact size, since CheckGame reports a difference of a single byte.
  EXPECT_EQ(made.Descriptor->Value("MIDlet-Jar-Size"), std::to_string(fs::file_size(dir / "tetra.jar")));
  // On disk the .jar is still tetra.jar while the descriptor says tetra_suite.jar; the check must
  // accept that.
  const TGameCheck check =
      CheckGame((dir / "made.jad").string(), pick.Suite->Jar, "SGH-X100", pick.Suite->PhoneBase);
  // The list is tested first because front() on an empty one is undefined.
  EXPECT_TRUE(check.Passed()) << (check.Problems.empty() ? "" : DescribeProblem(check.Problems.front()));
}

}  // namespace
