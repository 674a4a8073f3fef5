// SPDX-License-Identifier: GPL-2.0-or-later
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
  const std::vector<Case> Cases = {
      {R"(1,"a,b.jad",0,"2005/01/02","10:11:12",0,1234)", 1, "a,b.jad"},
      {R"(1,"a,b.jad",0,"2005/01/02","10:11:12",0,1234)", 6, "1234"},
      {R"(1,plain,b.jad,0)", 1, "plain"},
      {R"(1, " padded " ,2)", 1, "padded"},
      {R"(1,"open)", 1, ""},
      {R"(1,2)", 5, "2"},  // past the last field the rest stays
      {R"(-1,"x.bin",407," ",512,1000)", 5, "1000"},
      {R"(1," ..",0)", 1, " .."},  // a quoted name keeps its blanks
      {"1,\"\x01tab\t\",0", 1, "\x01tab\t"},
  };
  for (const Case& C : Cases) EXPECT_EQ(ReplyField(C.Text, C.N), C.Field) << C.Text << " #" << C.N;
}

TEST(Paths, NameChecks) {
  for (const char* Bad : {"a\"b", "a\rb", "a\nb"}) EXPECT_FALSE(IsSafeCommandText(Bad)) << Bad;
  EXPECT_TRUE(IsSafeCommandText("Игра, 1.jad"));
}

TEST(Paths, PhoneNamesAHostCannotHoldAreEscapedBothWays) {
  struct Case {
    std::string Phone, Pc;
  };
  const std::vector<Case> Cases = {
      {"a/b", "a%2Fb"},
      {"a\\b", "a%5Cb"},
      {".", "%2E"},
      {"..", "%2E%2E"},
      {" ..", "%20%2E%2E"},
      {"../../etc/passwd", "..%2F..%2Fetc%2Fpasswd"},
      {"bell\a\x1b[31m.jad", "bell%07%1B[31m.jad"},
      {"del\x7f", "del%7F"},
      {"50%2F.txt", "50%252F.txt"},  // a literal escape is escaped itself
      {"a/50%.txt", "a%2F50%25.txt"},
  };
  for (const Case& C : Cases) {
    EXPECT_EQ(PcEntryName(C.Phone), C.Pc) << C.Phone;
    EXPECT_EQ(PhoneEntryName(C.Pc), C.Phone) << C.Pc;
    EXPECT_EQ(PhoneEntryNameOf("/java/" + C.Pc), C.Phone) << C.Pc;
  }
  // Names a host can hold stay as they are, also those with a "%" that
  // PcEntryName would never have written.
  for (const char* Plain : {"a..b", "...", ".hidden", "50%.txt", "50%2f.txt", "Игра, 1.jad", "%4"}) {
    EXPECT_EQ(PcEntryName(Plain), Plain) << Plain;
    EXPECT_EQ(PhoneEntryName(Plain), Plain) << Plain;
  }
  EXPECT_EQ(PhoneEntryName("50%41.txt"), "50%41.txt") << "the phone lists 50A.txt as it is";
}

}  // namespace
