// SPDX-License-Identifier: GPL-2.0-or-later
// File names fitted to the phone's rules, and the suite ending.
#include <gtest/gtest.h>

#include "FileMan/PhoneNames.h"

namespace {

// Times counts pieces, not bytes: "ж" takes two bytes in UTF-8, so twenty of them make 40. A count
// of zero gives an empty string.
std::string Repeat(const std::string& Piece, int Times) {
  std::string Out;
  for (int I = 0; I < Times; ++I) Out += Piece;
  return Out;
}

struct NameCase {
  const char* Label;
  std::string Name;
  std::string Fitted;
};

TEST(FitPhoneName, Table) {
  // The limit counts the UTF-8 bytes of the whole name, extension included: 43 as a rule, 34 when
  // the base ends in "_suite". Twenty-two "д" and ".txt" make 48 bytes; 39 are left for the base,
  // which hold 19 whole letters, so 42 bytes come out. The Cyrillic melody is held shorter still,
  // to 12 letters. An extension that overruns the limit alone pushes out the base, but not the
  // suite ending.
  const NameCase kCases[] = {
      {"Cyrillic melody keeps 12 letters", Repeat("ж", 20) + ".mmf", Repeat("ж", 12) + ".mmf"},
      {"melody extension lowered", "Песня.MID", "Песня.mid"},
      {"Cyrillic extension lowered", "Файл.ТХТ", "Файл.тхт"},
      {"43 bytes stay whole", Repeat("a", 39) + ".txt", Repeat("a", 39) + ".txt"},
      {"44 bytes lose one character", Repeat("a", 40) + ".txt", Repeat("a", 39) + ".txt"},
      {"cut on whole characters", Repeat("д", 22) + ".txt", Repeat("д", 19) + ".txt"},
      {"no extension: 43 bytes in all", Repeat("n", 50), Repeat("n", 43)},
      {"colon of base and question mark of extension", "a:b.c?d", "a_b.c_d"},
      {"separators and dots of the base", "a\\b/c.d.JAD", "a_b_c_d.jad"},
      {"what stays as it is", "w?*x y.a b", "w?*x y.a b"},
      {"suite ending kept", "Game_suite.jad", "Game_suite.jad"},
      {"suite base counted without its ending", Repeat("s", 30) + "_suite.jad",
       Repeat("s", 24) + "_suite.jad"},
      {"suite with a melody extension", Repeat("m", 30) + "_suite.MEL", Repeat("m", 24) + "_suite.mel"},
      {"blanks kept outside suite fitting", "My Game.jad", "My Game.jad"},
      {"dot file", ".profile", ".profile"},
      {"empty", "", ""},
      // An extension longer than the limit by itself is cut to the limit.
      {"extension alone too long", "x." + Repeat("e", 50), "." + Repeat("e", 42)},
      {"Cyrillic extension alone too long", "x." + Repeat("Э", 30), "." + Repeat("э", 21)},
      {"suite with an extension alone too long", "a_suite." + Repeat("q", 40), "_suite." + Repeat("q", 27)},
  };
  for (const NameCase& C : kCases) {
    SCOPED_TRACE(C.Label);
    EXPECT_EQ(FitPhoneName(C.Name), C.Fitted);
  }
  // 24 letters of the base and the ten bytes of "_suite.jad".
  EXPECT_EQ(FitPhoneName(Repeat("s", 30) + "_suite.jad").size(), 34u);
}

TEST(FitSuiteName, BlanksOfTheBaseBecomeUnderscores) {
  EXPECT_EQ(FitSuiteName("My Game_suite.jad"), "My_Game_suite.jad");
  // A blank in the extension stays; the base alone is changed.
  EXPECT_EQ(FitSuiteName("a b.c d"), "a_b.c d");
  EXPECT_EQ(FitSuiteName("a:b.c?d"), "a_b.c_d");
}

struct SuiteCase {
  const char* HostName;  // the host's target path
  std::string PhoneName;
  std::string Suffix;
  std::string HostTarget;  // the host's path when the upload stops early
};

// The phone's name is fitted while the host's path keeps its own spelling before the suffix:
// "Game.new.JAR" becomes "Game_new_suite.jar" on the phone but "Game.new_suite.jar" on the host.
TEST(SuiteNames, UploadAndHostNames) {
  const SuiteCase kCases[] = {
      {"/java/Game.new.JAR", "Game_new_suite.jar", "_suite", "/java/Game.new_suite.jar"},
      {"/java/Game_suite.jad", "Game_suite.jad", "", "/java/Game_suite.jad"},
      {"/java/suite.jad", "suite_suite.jad", "_suite", "/java/suite_suite.jad"},
      {"/java/My Game.jad", "My_Game_suite.jad", "_suite", "/java/My Game_suite.jad"},
      {"\\java\\Игра.JAD", "Игра_suite.jad", "_suite", "\\java\\Игра_suite.jad"},
      {"/java.d/x.jar", "x_suite.jar", "_suite", "/java.d/x_suite.jar"},
  };
  for (const SuiteCase& C : kCases) {
    SCOPED_TRACE(C.HostName);
    const std::string Host = C.HostName;
    // Both kinds of slash end a folder, so a dot in a folder name such as "/java.d" is never taken
    // for the extension.
    const std::string Name = Host.substr(Host.find_last_of("/\\") + 1);
    // Taken from the fitted name because fitting lowers the extension, and IsSuiteExtension
    // refuses ".JAD". A name without a dot would make substr throw.
    const std::string Ext = FitPhoneName(Name).substr(FitPhoneName(Name).rfind('.'));
    ASSERT_TRUE(IsSuiteExtension(Ext));
    const TSuiteUploadName U = SuiteUploadName(FitPhoneName(Name), Ext);
    EXPECT_EQ(U.PhoneName, C.PhoneName);
    EXPECT_EQ(U.Suffix, C.Suffix);
    EXPECT_EQ(SuiteHostTarget(Host, U.Suffix, Ext), C.HostTarget);
  }
  EXPECT_FALSE(IsSuiteExtension(".JAD"));
  EXPECT_FALSE(IsSuiteExtension(".jpg"));
}

// The one rule every host and the plug-in give a suite its ending by.
TEST(SuiteNames, TheEndingIsAddedUnlessTheBaseCarriesIt) {
  // The ending is compared with its case and its underscore: "Snake_Suite" and "suite" both get
  // another one, while a bare "_suite" counts as carrying it.
  const struct {
    const char* base;
    const char* with;
  } cases[] = {
      {"Snake", "Snake_suite"}, {"Snake_suite", "Snake_suite"}, {"_suite", "_suite"},
      {"suite", "suite_suite"}, {"Игра_suite", "Игра_suite"},   {"Snake_Suite", "Snake_Suite_suite"},
      {"", "_suite"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WithSuiteEnding(c.base), c.with) << c.base;
    // The upload gives the same name the hosts ask for.
    EXPECT_EQ(SuiteUploadName(std::string(c.base) + ".jad", ".jad").Suffix.empty(), HasSuiteEnding(c.base))
        << c.base;
  }
}

}  // namespace
