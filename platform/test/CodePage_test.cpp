// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/CodePage.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

using namespace platform;

namespace {

// glibc's own converter, an independent oracle for the Windows-1251 table.
bool IconvCp1251(unsigned char byte, std::string& utf8) {
  iconv_t cd = iconv_open("UTF-8", "CP1251");
  // iconv_open reports failure as -1, not null. The caller then gets false and leaves the byte out
  // of its comparison.
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  char in[1] = {static_cast<char>(byte)};
  char out[8];
  char* ip = in;
  char* op = out;
  size_t il = 1, ol = sizeof out;
  bool ok = iconv(cd, &ip, &il, &op, &ol) != static_cast<size_t>(-1);
  iconv_close(cd);
  // iconv has moved op past what it wrote, so the distance from out is the length of the
  // character.
  if (ok) utf8.assign(out, static_cast<size_t>(op - out));
  return ok;
}

}  // namespace

TEST(CodePage, EveryWindows1251ByteMatchesTheSystemConverterAndRoundTrips) {
  int compared = 0;
  for (int b = 0; b < 256; ++b) {
    // Built with a count so that byte 0 becomes a text of one character and not an empty one.
    std::string one(1, static_cast<char>(b));
    std::string utf8 = Cp1251ToUtf8(one);
    EXPECT_TRUE(Utf8Valid(utf8)) << b;
    EXPECT_EQ(Utf8Length(utf8), 1u) << b;
    EXPECT_EQ(Utf8ToCp1251(utf8), one) << b;
    std::string expected;
    // A byte the system converter rejects is still held to the round trip above, but there is
    // nothing to compare it with.
    if (IconvCp1251(static_cast<unsigned char>(b), expected)) {
      EXPECT_EQ(utf8, expected) << "byte " << b;
      ++compared;
    }
  }
  EXPECT_GE(compared, 255);  // every byte but the unassigned 0x98
}

TEST(CodePage, TextsConvertBothWays) {
  // "Привет, мир! Ёё №1 — «ok»" in Windows-1251.
  std::string cp =
      "\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0! \xA8\xB8 \xB9"
      "1 \x97 \xABok\xBB";
  // In cp the literal is split after \xB9, because a hex escape takes in each hex digit that
  // follows and would swallow the "1".
  std::string utf8 = "Привет, мир! Ёё №1 — «ok»";
  EXPECT_EQ(Cp1251ToUtf8(cp), utf8);
  EXPECT_EQ(Utf8ToCp1251(utf8), cp);
}

TEST(CodePage, UnmappableCharactersBecomeQuestionMarks) {
  // One mark per character, not per byte: each of the two characters takes three bytes in UTF-8.
  EXPECT_EQ(Utf8ToCp1251("a日本b"), "a??b");
  // Windows-1251 has the euro sign, at 0x88, but no accented e.
  EXPECT_EQ(Utf8ToCp1251("é€"), "?\x88");
  EXPECT_EQ(Utf8ToCp1251("x\xFFy"), "x?y");  // a malformed byte
}

TEST(CodePage, LowerAndUpperCase) {
  struct Case {
    const char* upper;
    const char* lower;
  } cases[] = {
      {"GAME.JAR", "game.jar"}, {"ÀÉÖØÞ×", "àéöøþ×"},   {"ПРИВЕТ ЁЖ ЇЄІЎЂ", "привет ёж їєіўђ"},
      {"ΑΒΓΩ", "αβγω"},         {"ŁÓDŹ ŽŠ", "łódź žš"}, {"123-_ ☺", "123-_ ☺"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8Lower(c.upper), c.lower) << c.upper;
    EXPECT_EQ(Utf8Upper(c.lower), c.upper) << c.lower;
  }
  EXPECT_EQ(Utf8Lower("A\xFF\xC0Z"), "a\xFF\xC0z");  // malformed bytes kept
}

TEST(CodePage, CaseMappingIsAPairingOverTheCoveredScripts) {
  int pairs = 0;
  for (char32_t c = 0; c < 0x530; ++c) {
    char32_t l = CharLower(c);
    // U+0130 has plain "i" as its simple lower case, which goes back to "I", so it cannot make the
    // round trip. Characters without a separate lower case are passed over too.
    if (l == c || c == 0x130) continue;
    ++pairs;
    EXPECT_EQ(CharUpper(l), c) << std::hex << static_cast<unsigned>(c);
    // A lower-case letter must map to itself, or lowering a text twice would change it again.
    EXPECT_EQ(CharLower(l), l) << std::hex << static_cast<unsigned>(c);
  }
  // Without this bound a CharLower that returned its input would skip every step and pass.
  EXPECT_GT(pairs, 250);  // ASCII, Latin-1, Latin Extended-A, Greek, Cyrillic
}

TEST(CodePage, CutsFallOnCharacterBoundaries) {
  struct Case {
    std::string in;
    size_t max;
    std::string out;
  } cases[] = {
      {"абв", 5, "аб"}, {"абв", 6, "абв"}, {"aбc", 2, "a"}, {"€x", 2, ""},           {"x😀", 4, "x"},
      {"x😀", 5, "x😀"},  {"", 3, ""},       {"abc", 0, ""},  {"\xFF\xFE", 1, "\xFF"},
  };
  // Cyrillic letters take two bytes, so a limit of 5 keeps two of them, 4 bytes. The euro sign
  // takes three and does not fit into 2. A malformed byte counts as a character of its own.
  for (const Case& c : cases) EXPECT_EQ(Utf8CutToBytes(c.in, c.max), c.out) << c.in << " " << c.max;
}

TEST(CodePage, LengthLastCharacterAndValidity) {
  struct Case {
    std::string s;
    size_t length;
    std::string last;
    bool valid;
  } cases[] = {
      {"", 0, "", true},
      {"abc", 3, "c", true},
      {"игра", 4, "а", true},
      {"a€", 2, "€", true},
      {"😀", 1, "😀", true},
      {"\xC0\x80", 2, "\x80", false},          // overlong
      {"\xED\xA0\x80", 3, "\x80", false},      // surrogate
      {"\xF4\x90\x80\x80", 4, "\x80", false},  // above U+10FFFF
      {"ab\xE2\x82", 4, "\x82", false},        // cut short
  };
  for (const Case& c : cases) {
    // In malformed text each stray byte counts as one character: "ab" with two bytes of a cut
    // sequence has length 4.
    EXPECT_EQ(Utf8Length(c.s), c.length) << c.s;
    EXPECT_EQ(Utf8LastChar(c.s), c.last) << c.s;
    EXPECT_EQ(Utf8Valid(c.s), c.valid) << c.s;
  }
  // Characters of two, three and four bytes must survive the way through UTF-32.
  EXPECT_EQ(Utf32ToUtf8(Utf8ToUtf32("ж€😀")), "ж€😀");
}
