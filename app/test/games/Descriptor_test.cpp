// SPDX-License-Identifier: GPL-2.0-or-later
// The descriptor reader and the checks before install, on real files: .jad
// files and .jar archives written with libzip.
#include "games/Descriptor.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/test/games/JarMaker.h"
#include "games/GameCheck.h"
#include "games/PhoneProfiles.h"
#include "platform/test/TestFiles.h"

namespace fs = std::filesystem;
using namespace games;
using gamestest::MakeJar;
using gamestest::WriteFile;

namespace {

// Checks descriptor parsing, reading a manifest out of a .jar, the matching of phone profiles and
// the whole game check. Text cases go through ParseDescriptor alone. The file cases write archives
// and .jad files into a temporary folder held by a fixture, then pass their paths to ReadManifest,
// ReadJad or CheckGame. The game cases reuse that fixture with a second table, whose size
// placeholders are filled in once the archive exists, because its deflated size is not known
// before. Parser and reader errors are compared by a fragment, the problems of a game in full and
// in order.
struct TParseCase {
  // Also becomes the end of the test's name, so it must be unique in its table and hold just
  // letters, digits and underscores, as GoogleTest demands.
  const char* label;
  // A std::string, so that a case can carry NUL bytes: the "binary" row passes its length of 6,
  // since a plain literal would end at its first NUL.
  std::string text;
  // Decides what a blank line does: "A: 1", a blank line and "B: 2" give both attributes as Jad,
  // while a Manifest stops after A.
  TDescriptorKind kind;
  std::vector<std::pair<std::string, std::string>> attributes;  // expected, when error is empty
  // Empty marks a case that must parse, so a row that expects a failure needs some text here.
  std::string error;                                            // expected part of the error
};

// GoogleTest finds this through the argument's type and shows the label for a failing row; without
// it the struct would be printed as raw bytes.
void PrintTo(const TParseCase& c, std::ostream* os) { *os << c.label; }

class ParseTest : public ::testing::TestWithParam<TParseCase> {};

TEST_P(ParseTest, ReadsAttributesOrGivesAClearError) {
  const TParseCase& c = GetParam();
  TDescriptorResult r = ParseDescriptor(c.text, c.kind);
  if (c.error.empty()) {
    // Ends the case on failure, because the next line dereferences Descriptor.
    ASSERT_TRUE(r.Descriptor) << r.Error;
    // Compares the whole list, so the parser must keep the order of the text and add nothing of
    // its own.
    EXPECT_EQ(r.Descriptor->Attributes, c.attributes);
  } else {
    // An error must leave no partial result, even after good lines: "line_without_colon" has a
    // valid "A: 1" before the bad line.
    EXPECT_FALSE(r.Descriptor);
    EXPECT_NE(r.Error.find(c.error), std::string::npos) << r.Error;
  }
}

// One byte per letter. This is no valid UTF-8, as \xC7 opens a two-byte sequence and \xEC cannot
// continue it, so the parser can tell it from the "utf8_kept" text.
const std::string kCp1251Name = "MIDlet-Name: \xC7\xEC\xE5\xE9\xEA\xE0\r\n";  // "Змейка"

INSTANTIATE_TEST_SUITE_P(
    Texts, ParseTest,
    ::testing::Values(
        TParseCase{"crlf_lf_and_cr_line_ends",
                   "A: 1\r\nB: 2\nC: 3\rD:4",
                   TDescriptorKind::Jad,
                   {{"A", "1"}, {"B", "2"}, {"C", "3"}, {"D", "4"}},
                   ""},
        TParseCase{
            "blanks_around_value_trimmed", "A:  \t x y \t\r\n", TDescriptorKind::Jad, {{"A", "x y"}}, ""},
        TParseCase{"continuation_drops_one_blank",
                   "MIDlet-Description: A lo\r\n ng story\r\n  told\r\n",
                   TDescriptorKind::Manifest,
                   {{"MIDlet-Description", "A long story told"}},
                   ""},
        TParseCase{"value_with_colon",
                   "MIDlet-Jar-URL: http://x/y.jar\r\n",
                   TDescriptorKind::Jad,
                   {{"MIDlet-Jar-URL", "http://x/y.jar"}},
                   ""},
        TParseCase{"repeated_key_keeps_first",
                   "A: 1\r\nA: 2\r\n more\r\nB: 3\r\n",
                   TDescriptorKind::Jad,
                   {{"A", "1"}, {"B", "3"}},
                   ""},
        TParseCase{"jad_skips_blank_lines",
                   "A: 1\r\n\r\nB: 2\r\n",
                   TDescriptorKind::Jad,
                   {{"A", "1"}, {"B", "2"}},
                   ""},
        TParseCase{"manifest_main_section_ends_at_blank_line",
                   "A: 1\r\n\r\nName: x.class\r\nB: 2\r\n",
                   TDescriptorKind::Manifest,
                   {{"A", "1"}},
                   ""},
        TParseCase{"utf8_bom_dropped",
                   "\xEF\xBB\xBF"
                   "A: 1\r\n",
                   TDescriptorKind::Jad,
                   {{"A", "1"}},
                   ""},
        TParseCase{
            "windows_1251_read_as_such", kCp1251Name, TDescriptorKind::Jad, {{"MIDlet-Name", "Змейка"}}, ""},
        TParseCase{
            "utf8_kept", "MIDlet-Name: Змейка\r\n", TDescriptorKind::Jad, {{"MIDlet-Name", "Змейка"}}, ""},
        TParseCase{"line_without_colon", "A: 1\r\nnonsense\r\n", TDescriptorKind::Jad, {}, "line 2 is not"},
        TParseCase{
            "continuation_first", " more\r\nA: 1\r\n", TDescriptorKind::Jad, {}, "line 1 continues no"},
        TParseCase{"continuation_after_blank_line",
                   "A: 1\r\n\r\n more\r\n",
                   TDescriptorKind::Jad,
                   {},
                   "line 3 continues no"},
        TParseCase{"empty_key", ": 1\r\n", TDescriptorKind::Jad, {}, "no key"},
        TParseCase{"key_with_blank", "MIDlet Name: x\r\n", TDescriptorKind::Jad, {}, "holds a blank"},
        TParseCase{"binary", std::string("PK\x03\x04\0\0", 6), TDescriptorKind::Jad, {}, "NUL"},
        TParseCase{"huge",
                   "A: " + std::string(kMaxDescriptorBytes, 'x'),
                   TDescriptorKind::Manifest,
                   {},
                   "too large"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(DescriptorTest, MidletEntriesAndJarSize) {
  // MIDlet-1 has blanks after its commas and MIDlet-2 has none; the fields of both must come out
  // trimmed.
  TDescriptorResult r = ParseDescriptor(
      "MIDlet-1: Snake, /icons/s.png, sample.Snake\r\nMIDlet-2:Help,,sample.Help\r\nMIDlet-4: Gap, , x.Y\r\n"
      "MIDlet-Jar-Size: 0582\r\n",
      TDescriptorKind::Jad);
  ASSERT_TRUE(r.Descriptor) << r.Error;
  const auto midlets = r.Descriptor->Midlets();
  ASSERT_EQ(midlets.size(), 2u);  // MIDlet-3 is missing: MIDlet-4 is not one of them
  EXPECT_EQ(midlets[0].Name, "Snake");
  EXPECT_EQ(midlets[0].Icon, "/icons/s.png");
  EXPECT_EQ(midlets[0].Class, "sample.Snake");
  EXPECT_EQ(midlets[1].Name, "Help");
  // Nothing between two commas is still a field, so the class stays third and does not move up
  // into the icon's place.
  EXPECT_EQ(midlets[1].Icon, "");
  EXPECT_EQ(midlets[1].Class, "sample.Help");
  std::string error;
  // The leading zero does not make the number octal: 0582 is decimal 582.
  EXPECT_EQ(JarSize(*r.Descriptor, error), 582);
  // The value has to be a number as a whole: a unit, a sign, no digits, a value beyond 64 bits and
  // two numbers are all refused, and "12k" must not pass as 12.
  for (const char* bad : {"12k", "-5", "", "99999999999999999999", "1 2"}) {
    auto d = ParseDescriptor(std::string("MIDlet-Jar-Size: ") + bad + "\r\n", TDescriptorKind::Jad);
    // Parsing succeeds even for the empty value, because the parser keeps values as text and
    // leaves the judgement to JarSize.
    ASSERT_TRUE(d.Descriptor);
    // Without this, a message left by the previous value could satisfy the check below.
    error.clear();
    EXPECT_FALSE(JarSize(*d.Descriptor, error)) << bad;
    EXPECT_NE(error.find("not a number"), std::string::npos) << bad;
  }
}

class FilesTest : public ::testing::Test {
 protected:
  // Only forms the path and creates nothing, so it serves for the missing files too.
  std::string P(const std::string& name) const { return (dir_ / name).string(); }
  // Must stay declared before dir_, which is initialized from it: members are built in the order
  // of their declaration.
  testfiles::TempDir made_;
  const fs::path dir_ = made_.path();
};

TEST_F(FilesTest, BrokenFilesGiveErrorsThatSayWhat) {
  WriteFile(P("text.jar"), "not an archive at all");
  // Has a member but no manifest. Some member is needed, as libzip writes no file for an archive
  // without entries.
  ASSERT_TRUE(MakeJar(P("empty.jar"), {{"a.class", "x"}}));
  // A long run of one letter deflates to a small part of its length, so the limit has to be
  // applied to the unpacked manifest, here ten times over it.
  ASSERT_TRUE(
      MakeJar(P("huge.jar"), {{"META-INF/MANIFEST.MF", "A: " + std::string(10 * kMaxDescriptorBytes, 'x')}}));
  ASSERT_TRUE(
      MakeJar(P("good.jar"), {{"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\nMIDlet-Name: G\r\n"}}));
  // The good archive cut in half: the central directory is gone.
  std::ifstream good(P("good.jar"), std::ios::binary);
  // The braces matter: with parentheses this line would declare a function instead of a string.
  const std::string whole{std::istreambuf_iterator<char>(good), std::istreambuf_iterator<char>()};
  // An archive is opened by way of the directory at its end, so this one fails at opening, before
  // a manifest is looked for.
  WriteFile(P("cut.jar"), whole.substr(0, whole.size() / 2));
  WriteFile(P("big.jad"), std::string(kMaxDescriptorBytes + 10, 'A'));

  // A file that does not open, whether damaged or missing, gives "cannot open"; the two that do
  // open get an error about their manifest.
  const std::pair<std::string, std::string> cases[] = {{"text.jar", "cannot open"},
                                                       {"empty.jar", "has no META-INF/MANIFEST.MF"},
                                                       {"huge.jar", "too large"},
                                                       {"cut.jar", "cannot open"},
                                                       {"missing.jar", "cannot open"}};
  for (const auto& [file, error] : cases) {
    TDescriptorResult r = ReadManifest(P(file));
    EXPECT_FALSE(r.Descriptor) << file;
    EXPECT_NE(r.Error.find(error), std::string::npos) << file << ": " << r.Error;
  }
  // The intact archive that cut.jar was taken from reads well, so the failure above comes from the
  // cut alone.
  EXPECT_EQ(ReadManifest(P("good.jar")).Descriptor->Name(), "G");
  EXPECT_NE(ReadJad(P("big.jad")).Error.find("too large"), std::string::npos);
  EXPECT_NE(ReadJad(P("missing.jad")).Error.find("cannot open"), std::string::npos);
}

// The first argument is what the phone runs, the second what the game asks for. A higher version
// of the same name meets a lower demand.
TEST(PhoneProfileTest, RequirementsAgainstWhatThePhoneRuns) {
  EXPECT_TRUE(SatisfiesRequirement("MIDP-1.0", "MIDP-1.0"));
  EXPECT_TRUE(SatisfiesRequirement("MIDP-2.0", "MIDP-1.0"));
  // Each entry of the list has to be met. MIDP-2.0 covers both; further down MIDP-1.0 fails on the
  // second entry, although it meets the first.
  EXPECT_TRUE(SatisfiesRequirement("MIDP-2.0", "MIDP-1.0 MIDP-2.0"));
  // A demand with fewer version parts is accepted: 1.1 is not lower than 1.
  EXPECT_TRUE(SatisfiesRequirement("CLDC-1.1", "CLDC-1"));
  // An empty demand asks for nothing and is met.
  EXPECT_TRUE(SatisfiesRequirement("MIDP-1.0", ""));
  EXPECT_FALSE(SatisfiesRequirement("MIDP-1.0", "MIDP-2.0"));
  EXPECT_FALSE(SatisfiesRequirement("MIDP-1.0", "MIDP-1.0 MIDP-2.0"));
  // The third part counts as well: 1.0 is lower than 1.0.1.
  EXPECT_FALSE(SatisfiesRequirement("CLDC-1.0", "CLDC-1.0.1"));
  // Names have to agree before versions are weighed, so 2.0 against 1.0 does not help here.
  EXPECT_FALSE(SatisfiesRequirement("MIDP-2.0", "IMP-1.0"));
  // A version that cannot be read counts as not met rather than being passed over.
  EXPECT_FALSE(SatisfiesRequirement("MIDP-2.0", "MIDP-x"));
  EXPECT_EQ(FindPhoneProfile("SGH-X100")->Profile, "MIDP-1.0");
  EXPECT_EQ(FindPhoneProfile("SGH-E820")->Profile, "MIDP-2.0");
  // A model is matched in full: SGH-X10 is just the beginning of SGH-X100.
  EXPECT_FALSE(FindPhoneProfile("SGH-X10"));
}

// One game for the check table: the .jad and manifest attributes; "{size}"
// in the .jad stands for the .jar's real size.
struct TCheckCase {
  const char* label;
  // "{size+1}" and "{size-1}" work too, for a .jad that is one byte off.
  std::string jad;       // with "{size}"
  std::string manifest;  // empty: the .jar has none
  // May be empty for an unknown phone; the profile is then not compared.
  std::string model;
  // The phone's file name is formed from this: "My Game" shows up as My Game_suite.jad in the
  // message.
  std::string fileBase;
  // An empty list means that the game has to pass.
  std::vector<std::string> problems;  // DescribeProblem of each, in order
  // Expected even when problems are found. Where the sources differ the .jad's value counts:
  // "Other" wins over the manifest's "Sample Games".
  std::string name, vendor, profile;  // expected facts
};

void PrintTo(const TCheckCase& c, std::ostream* os) { *os << c.label; }

// Replaces each occurrence in a copy. A text without the pattern comes back unchanged, so a table
// row whose pattern does not occur would test the plain descriptor. The pattern must not be empty:
// it would match at each position and the loop would not end.
std::string Replace(std::string s, const std::string& from, const std::string& to) {
  // The search goes on behind the inserted text, so a replacement that contains its own pattern is
  // not replaced again: "a" to "aa" turns "ba" into "baa" and stops.
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
  return s;
}

// The rows change this text through Replace, so their patterns depend on its exact spelling. The
// blank line at the end closes the main section.
const std::string kManifest =
    "Manifest-Version: 1.0\r\nMIDlet-Name: Tetra\r\nMIDlet-Vendor: Sample Games\r\nMIDlet-Version: 1.0.2\r\n"
    "MIDlet-1: Tetra, /t.png, sample.Tetra\r\nMicroEdition-Profile: MIDP-1.0\r\n"
    "MicroEdition-Configuration: CLDC-1.0\r\n\r\n";
// Agrees with kManifest on the keys they share, so a row shows just the problems that its own
// changes bring in.
const std::string kJad =
    "MIDlet-Name: Tetra\r\nMIDlet-Vendor: Sample Games\r\nMIDlet-Version: 1.0.2\r\nMIDlet-Jar-URL: "
    "tetra.jar\r\n"
    "MIDlet-Jar-Size: {size}\r\nMicroEdition-Profile: MIDP-1.0\r\nMicroEdition-Configuration: CLDC-1.0\r\n";

// Uses WithParamInterface because FilesTest already brings in ::testing::Test; TestWithParam would
// add it as a second base.
class CheckTest : public FilesTest, public ::testing::WithParamInterface<TCheckCase> {};

TEST_P(CheckTest, FindsWhatWouldFailOnThePhone) {
  const TCheckCase& c = GetParam();
  // Present in each case, so the archive has a member even when the row has no manifest.
  std::vector<std::pair<std::string, std::string>> members = {{"sample/Tetra.class", "\xCA\xFE\xBA\xBE"}};
  if (!c.manifest.empty()) members.insert(members.begin(), {"META-INF/MANIFEST.MF", c.manifest});
  ASSERT_TRUE(MakeJar(P("game.jar"), members));
  const auto size = fs::file_size(P("game.jar"));
  // For a .jar of 400 bytes the placeholders become 400, 401 and 399. The closing brace belongs to
  // the pattern, so "{size}" does not match inside "{size+1}".
  WriteFile(P("game.jad"), Replace(Replace(Replace(c.jad, "{size}", std::to_string(size)), "{size+1}",
                                           std::to_string(size + 1)),
                                   "{size-1}", std::to_string(size - 1)));
  TGameCheck check = CheckGame(P("game.jad"), P("game.jar"), c.model, c.fileBase);
  std::vector<std::string> problems;
  for (const TProblem& p : check.Problems) {
    // The temporary folder is cut out of the message, which leaves "game.jar has no
    // META-INF/MANIFEST.MF" as the table has it.
    std::string text = Replace(DescribeProblem(p), dir_.string() + "/", "");
    // The way back: real sizes turn into placeholders again, so the table can state whole
    // messages.
    text = Replace(
        Replace(Replace(text, std::to_string(size + 1), "{size+1}"), std::to_string(size - 1), "{size-1}"),
        std::to_string(size), "{size}");
    problems.push_back(text);
  }
  EXPECT_EQ(problems, c.problems);
  EXPECT_EQ(check.Passed(), c.problems.empty());
  const TGameFacts facts = check.Facts();
  EXPECT_EQ(facts.Name, c.name);
  EXPECT_EQ(facts.Vendor, c.vendor);
  EXPECT_EQ(facts.Profile, c.profile);
}

// The profile is taken from the .jad first and from the manifest when the .jad has none. In
// "midp2_game_for_midp1_phone" the two differ, yet only the phone's limits are reported, not a
// difference. The "missing_keys" row fixes the order of problems: .jad, manifest, then keys that
// either may hold. In "windows_1251_jad" the names must be equal after decoding, not byte by byte.
// In "name_too_long" the base of 28 characters is cut to 24, and "_suite.jad" is added after the
// cut.
INSTANTIATE_TEST_SUITE_P(
    Games, CheckTest,
    ::testing::Values(
        TCheckCase{"good", kJad, kManifest, "SGH-X100", "tetra", {}, "Tetra", "Sample Games", "MIDP-1.0"},
        TCheckCase{"jar_size_mismatch",
                   Replace(kJad, "{size}", "{size+1}"),
                   kManifest,
                   "SGH-X100",
                   "tetra",
                   {"the .jar has {size} bytes, its .jad says {size+1}"},
                   "Tetra",
                   "Sample Games",
                   "MIDP-1.0"},
        // A .jar larger than its .jad says is refused by the phone as well.
        TCheckCase{"jar_larger_than_declared",
                   Replace(kJad, "{size}", "{size-1}"),
                   kManifest,
                   "SGH-X100",
                   "tetra",
                   {"the .jar has {size} bytes, its .jad says {size-1}"},
                   "Tetra",
                   "Sample Games",
                   "MIDP-1.0"},
        TCheckCase{"jar_size_not_a_number",
                   Replace(kJad, "{size}", "about 5k"),
                   kManifest,
                   "SGH-X100",
                   "tetra",
                   {"MIDlet-Jar-Size of the .jad is not a number: \"about 5k\""},
                   "Tetra",
                   "Sample Games",
                   "MIDP-1.0"},
        TCheckCase{"missing_keys",
                   "MIDlet-Name: Tetra\r\nMIDlet-Version: 1.0.2\r\n",
                   "Manifest-Version: 1.0\r\nMIDlet-Name: Tetra\r\nMIDlet-Version: 1.0.2\r\n",
                   "SGH-X100",
                   "tetra",
                   {"the .jad has no MIDlet-Vendor", "the .jad has no MIDlet-Jar-URL",
                    "the .jad has no MIDlet-Jar-Size", "the manifest has no MIDlet-Vendor",
                    "the .jad or the manifest has no MicroEdition-Profile",
                    "the .jad or the manifest has no MicroEdition-Configuration"},
                   "Tetra",
                   "",
                   ""},
        TCheckCase{"jad_and_manifest_disagree",
                   Replace(Replace(kJad, "1.0.2", "1.1"), "Sample Games", "Other"),
                   kManifest,
                   "SGH-X100",
                   "tetra",
                   {"MIDlet-Vendor differs: \"Other\" in the .jad, \"Sample Games\" in the manifest",
                    "MIDlet-Version differs: \"1.1\" in the .jad, \"1.0.2\" in the manifest"},
                   "Tetra",
                   "Other",
                   "MIDP-1.0"},
        TCheckCase{"midp2_game_for_midp1_phone",
                   Replace(Replace(kJad, "MIDP-1.0", "MIDP-2.0"), "CLDC-1.0", "CLDC-1.1"),
                   kManifest,
                   "SGH-X100",
                   "tetra",
                   {"the game needs MIDP-2.0, the SGH-X100 runs MIDP-1.0",
                    "the game needs CLDC-1.1, the SGH-X100 has CLDC-1.0"},
                   "Tetra",
                   "Sample Games",
                   "MIDP-2.0"},
        TCheckCase{"midp2_game_for_midp2_phone",
                   Replace(kJad, "MIDP-1.0", "MIDP-2.0"),
                   kManifest,
                   "SGH-E800",
                   "tetra",
                   {},
                   "Tetra",
                   "Sample Games",
                   "MIDP-2.0"},
        TCheckCase{"profile_only_in_manifest",
                   Replace(Replace(kJad, "MicroEdition-Profile: MIDP-1.0\r\n", ""),
                           "MicroEdition-Configuration: CLDC-1.0\r\n", ""),
                   Replace(kManifest, "MIDP-1.0", "MIDP-2.0"),
                   "SGH-E700",
                   "tetra",
                   {"the game needs MIDP-2.0, the SGH-E700 runs MIDP-1.0"},
                   "Tetra",
                   "Sample Games",
                   "MIDP-2.0"},
        TCheckCase{"unknown_model_skips_the_profile",
                   Replace(kJad, "MIDP-1.0", "MIDP-2.0"),
                   kManifest,
                   "",
                   "tetra",
                   {},
                   "Tetra",
                   "Sample Games",
                   "MIDP-2.0"},
        TCheckCase{
            "windows_1251_jad",
            Replace(Replace(kJad, "MIDlet-Vendor: Sample Games", "MIDlet-Vendor: \xC8\xe3\xee\xf0\xfc"),
                    "MIDlet-Name: Tetra", "MIDlet-Name: \xD2\xE5\xF2\xF0\xE0"),
            Replace(Replace(kManifest, "MIDlet-Vendor: Sample Games", "MIDlet-Vendor: Игорь"),
                    "MIDlet-Name: Tetra", "MIDlet-Name: Тетра"),
            "SGH-X100",
            "tetra",
            {},
            "Тетра",
            "Игорь",
            "MIDP-1.0"},
        TCheckCase{"continuation_lines",
                   Replace(kJad, "MIDlet-Vendor: Sample Games", "MIDlet-Vendor: Sample\r\n  Games"),
                   Replace(kManifest, "MIDlet-Name: Tetra", "MIDlet-Name: Te\r\n tra"),
                   "SGH-X100",
                   "tetra",
                   {},
                   "Tetra",
                   "Sample Games",
                   "MIDP-1.0"},
        TCheckCase{"no_manifest",
                   kJad,
                   "",
                   "SGH-X100",
                   "tetra",
                   {"game.jar has no META-INF/MANIFEST.MF"},
                   "Tetra",
                   "Sample Games",
                   "MIDP-1.0"},
        TCheckCase{"name_with_blank",
                   kJad,
                   kManifest,
                   "SGH-X100",
                   "My Game",
                   {"the phone would store My Game_suite.jad as My_Game_suite.jad"},
                   "Tetra",
                   "Sample Games",
                   "MIDP-1.0"},
        TCheckCase{"name_too_long",
                   kJad,
                   kManifest,
                   "SGH-X100",
                   "a_very_long_game_file_name_x",
                   {"the phone would store a_very_long_game_file_name_x_suite.jad as "
                    "a_very_long_game_file_na_suite.jad"},
                   "Tetra",
                   "Sample Games",
                   "MIDP-1.0"}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
