// SPDX-License-Identifier: GPL-2.0-or-later
// The model description file: line splitting of real files, attribute
// lookup, section selection and the folder table.
#include "plugin/test/fileman/PhoneSession.h"

namespace fileman_test {
namespace {

// Tests how the model description is read, without a phone. LoadModelFile splits the text into
// FMState.ModelFile, FindModelSection picks the section for FMState.ModelName and fills ModelDirs,
// and FindFolderLine and GetAttrValue then read single folders and attributes from it. All of this
// works on the shared FMState, so SetUp resets it before each test, and a test has to load a text
// before it selects a model.
class ModelFileTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetFileMan(true); }

  // Writes Bytes as the description file and loads it the way a connect does.
  void Load(const std::string& Bytes) {
    WriteBytes(Dir.path() / "Zorvik.xml", Bytes);
    LoadModelFile((Dir.path() / "Zorvik.xml").string());
  }
  bool Select(const std::string& Model) {
    // FindModelSection takes no argument and reads the model from the shared state, so the name
    // must be stored first.
    FMState.ModelName = Model;
    return FindModelSection();
  }
  std::vector<std::string> DirNames() const {
    std::vector<std::string> Names;
    for (const TListEntry& E : FMState.ModelDirs.Items) Names.push_back(E.Name);
    return Names;
  }

  TempDir Dir;
};

TEST_F(ModelFileTest, LineEnds) {
  struct Case {
    std::string Bytes;
    std::vector<std::string> Lines;
  };
  // CR ends a line and swallows an LF right after it, while an LF alone stays in the text. A line
  // end at the very end adds no empty line. The NUL case passes its length, 9, because a string
  // built from the bare literal would stop at the NUL.
  const std::vector<Case> Cases = {
      {"a\r\nb\r\n", {"a", "b"}},     {"a\rb", {"a", "b"}},  // a lone CR ends a line
      {"a\nb\nc\n", {"a\nb\nc\n"}},                          // LF-only: one single line
      {"a\r\n\r\nb", {"a", "", "b"}}, {std::string("a\r\nb\0c\r\nd", 9), {"a", "b"}},  // NUL ends the text
  };
  for (const Case& C : Cases) {
    Load(C.Bytes);
    EXPECT_EQ(FMState.ModelFile, C.Lines) << C.Bytes;
  }
  // The last case left two lines loaded; a file that cannot be read must clear them instead of
  // keeping the old description.
  LoadModelFile((Dir.path() / "missing.xml").string());
  EXPECT_TRUE(FMState.ModelFile.empty());
}

TEST_F(ModelFileTest, AttributeLookup) {
  struct Case {
    std::string Line, Name, Value;
  };
  // The first place where the name matches wins, even in the middle of another attribute's name. A
  // missing attribute, an empty one and one without a closing quote all give "", so a caller
  // cannot tell them apart.
  const std::vector<Case> Cases = {
      {R"(<dir NAME="/First" name="/second">)", "name", "/First"},
      {R"(<dir name="/x" next="7" ext="mel">)", "ext", "7"},  // inside a longer name
      {R"(<dir Alias="/a/Java">)", "ALIAS", "/a/Java"},       // names ignore case, values keep it
      {R"(<dir name="/open>)", "name", ""},                   // no closing quote
      {R"(<dir maxfiles=12 mask=x>)", "maxfiles", "12"},      // unquoted: up to the blank
      {R"(<dir bpp=16>)", "bpp", "16"},                       // unquoted: up to ">"
      {R"(<dir ext=>)", "ext", ""},
      {R"(<dir name="/x">)", "alias", ""},
  };
  for (const Case& C : Cases) EXPECT_EQ(GetAttrValue(C.Line, C.Name), C.Value) << C.Line;
}

TEST_F(ModelFileTest, DecimalValues) {
  // Reading stops at the first character that is no digit, after an optional sign. Text without a
  // number gives 0, and a value too large for 32 bits is held at 2147483647.
  const std::vector<std::pair<std::string, int32_t>> Cases = {
      {"12abc", 12}, {"abc", 0}, {"", 0}, {"-5", -5}, {"+7x", 7}, {"99999999999", 2147483647}};
  for (const auto& [Text, Value] : Cases) EXPECT_EQ(DecimalValue(Text), Value) << Text;
}

TEST_F(ModelFileTest, ModelContainment) {
  struct Case {
    std::string Model;  // the section's model value
    bool Serves;
  };
  // The section's value must contain the phone's model, not the other way round: "SGH-X100A"
  // contains "SGH-X100", but "SGH-X10" does not. Unlike attribute names, models are compared with
  // their case.
  const std::vector<Case> Cases = {{"SGH-X100", true},
                                   {"SGH-E700 SGH-X100", true},
                                   {"SGH-X100A", true},
                                   {"sgh-x100", false},
                                   {"SGH-X10", false}};
  for (const Case& C : Cases) {
    Load("<filemanager model=\"" + C.Model + "\">\r\n<dir name=\"/java\">\r\n</filemanager>\r\n");
    EXPECT_EQ(Select("SGH-X100"), C.Serves) << C.Model;
  }
  // Every string contains the empty one, so a plain containment test would accept this; it has to
  // be refused separately.
  EXPECT_FALSE(Select(""));  // an empty model text never matches
}

TEST_F(ModelFileTest, SectionSelection) {
  Load(
      ";<filemanager model=\"SGH-X100\"><dir name=\"/commented\"></filemanager>\r\n"
      "<filemanager model=\"SGH-X100\">\r\n"
      ";<dir name=\"/hidden\">\r\n"
      "  <dir name=\"/java\" alias=\"/a/java\">\r\n"
      "<dir name=\"/memo\" mode=\"PIMS\">\r\n"
      "<dir name=\"\">\r\n"
      "</filemanager>\r\n"
      "<filemanager model=\"SGH-X100\">\r\n<dir name=\"/second\">\r\n</filemanager>\r\n"
      "<filemanager model=\"SGH-E100\">\r\n<dir name=\"/open\">\r\n");
  ASSERT_TRUE(Select("SGH-X100"));
  // Lines starting with ";" and the PIMS folder are left out, while a folder with an empty name
  // stays. Of the two sections for this model the first one is used.
  EXPECT_EQ(DirNames(), (std::vector<std::string>{"/java", ""}));
  // The value is the folder's index in ModelFile, counted from 0: the commented section is 0, the
  // opening tag 1, the hidden folder 2 and /java 3.
  EXPECT_EQ(FMState.ModelDirs.Items[0].Value, 3);

  EXPECT_EQ(FindFolderLine("/java"), "  <dir name=\"/java\" alias=\"/a/java\">");
  EXPECT_EQ(FindFolderLine("/nowhere"), FindFolderLine("/java"));  // the first folder is the default

  // A section counts only once its closing tag is found. The failed search must not touch the
  // table of the earlier one.
  EXPECT_FALSE(Select("SGH-E100"));                                // never closed
  EXPECT_EQ(DirNames(), (std::vector<std::string>{"/java", ""}));  // left as it was

  FMState.PIMS = true;
  // In PIMS mode the section is still found, but its folders are not loaded, so FindFolderLine has
  // no first folder to fall back on.
  ASSERT_TRUE(Select("SGH-X100"));
  EXPECT_TRUE(FMState.ModelDirs.Empty());
  EXPECT_EQ(FindFolderLine("/java"), "");
}

TEST_F(ModelFileTest, OneLineSection) {
  Load("<filemanager model=\"SGH-X100\"><dir name=\"/java\"></filemanager>\r\n");
  ASSERT_TRUE(Select("SGH-X100"));
  EXPECT_EQ(DirNames(), (std::vector<std::string>{"/java"}));
}

TEST_F(ModelFileTest, ShippedFileServesEachModelFromItsOwnSection) {
  LoadModelFile(TEST_SOURCE_DIR "/plugin/Zorvik.xml");
  for (const char* Model :
       {"SGH-X100", "SGH-X600", "SGH-E100", "SGH-X100A", "SGH-E700", "SGH-E800", "SGH-E820"}) {
    ASSERT_TRUE(Select(Model)) << Model;
    const int Java = FMState.ModelDirs.IndexOf("/java");
    const int Sounds = FMState.ModelDirs.IndexOf("/Sounds");
    ASSERT_NE(Java, -1) << Model;
    ASSERT_NE(Sounds, -1) << Model;
    // The line before the first folder is the section's opening tag, as long as nothing stands
    // between them in the shipped file.
    const std::string& Open = FMState.ModelFile[FMState.ModelDirs.Items[0].Value - 1];
    EXPECT_NE(GetAttrValue(Open, "model").find(Model), std::string::npos) << Model;
    EXPECT_NE(GetAttrValue(FindFolderLine("/java"), "compile"), "") << Model;
    EXPECT_EQ(GetAttrValue(FindFolderLine("/Sounds"), "ext"), "mel") << Model;
    // A missing or unreadable width would come out as 0.
    EXPECT_GT(DecimalValue(GetAttrValue(FindFolderLine("/Pictures"), "width")), 0) << Model;
    EXPECT_NE(GetAttrValue(FindFolderLine("/System"), "readonly"), "") << Model;
  }
  ASSERT_TRUE(Select("SGH-X100A"));
  // The check in the loop is satisfied by a value that merely contains the model; here the value
  // must be this model alone.
  EXPECT_EQ(GetAttrValue(FMState.ModelFile[FMState.ModelDirs.Items[0].Value - 1], "model"), "SGH-X100A");
}

}  // namespace
}  // namespace fileman_test
