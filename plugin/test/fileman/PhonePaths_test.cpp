// Virtual paths, reply fields and the checks on names.
#include <gtest/gtest.h>

#include "FileMan/FileMan.h"

namespace {

TEST(Paths, ParentAndEntry) {
  struct Case {
    std::string Path, Normal, Parent, Entry;
  };
  // A path without a slash has the root as its parent, and a trailing slash leaves the entry name
  // empty.
  const std::vector<Case> Cases = {
      {"\\java\\a.jad", "/java/a.jad", "/java", "a.jad"},
      {"/a.jad", "/a.jad", "/", "a.jad"},
      {"a.jad", "a.jad", "/", "a.jad"},
      {"/java/", "/java/", "/java", ""},
      {"/", "/", "/", ""},
  };
  for (const Case& C : Cases) {
    EXPECT_EQ(NormalizePath(C.Path), C.Normal) << C.Path;
    // ParentPath and EntryName are given the normalized path, in which backslashes are already
    // slashes.
    EXPECT_EQ(ParentPath(C.Normal), C.Parent) << C.Path;
    EXPECT_EQ(EntryName(C.Normal), C.Entry) << C.Path;
  }
}

TEST(Paths, ReplyFields) {
  struct Case {
    std::string Text;
    int N;
    std::string Field;
  };
  // Fields count from 0. A comma splits unless it is inside quotes, blanks around a field are
  // dropped, and an unclosed quote gives "".
  const std::vector<Case> Cases = {
      {R"(1,"a,b.jad",0,"2005/01/02","10:11:12",0,1234)", 1, "a,b.jad"},
      {R"(1,"a,b.jad",0,"2005/01/02","10:11:12",0,1234)", 6, "1234"},
      {R"(1,plain,b.jad,0)", 1, "plain"},
      {R"(1, " padded " ,2)", 1, "padded"},
      {R"(1,"open)", 1, ""},
      {R"(1,2)", 5, "2"},  // past the last field the rest stays
      {R"(-1,"x.bin",407," ",512,1000)", 5, "1000"},
  };
  for (const Case& C : Cases) EXPECT_EQ(ReplyField(C.Text, C.N), C.Field) << C.Text << " #" << C.N;
}

TEST(Paths, NameChecks) {
  // A quote would end the quoted argument of a command, and a line end the command itself.
  for (const char* Bad : {"a\"b", "a\rb", "a\nb"}) EXPECT_FALSE(IsSafeCommandText(Bad)) << Bad;
  EXPECT_TRUE(IsSafeCommandText("Игра, 1.jad"));
  for (const char* Bad : {"..", ".", "../x", "a/b", "a\\b"}) EXPECT_FALSE(IsPlainEntryName(Bad)) << Bad;
  // Dots are refused just as the whole names "." and ".."; an empty name passes, so callers must
  // test for it themselves.
  for (const char* Good : {"a..b", "...", ".hidden", ""}) EXPECT_TRUE(IsPlainEntryName(Good)) << Good;
}

}  // namespace
