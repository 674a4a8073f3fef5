// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/CodePage.h"

#include <cstdint>
#include <utility>

namespace platform {
namespace {

// Windows-1251 0x80..0xBF; 0x98 has no character and maps to U+0098.
constexpr char16_t kHigh[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
};

// Bytes from 0xC0 up run in step with U+0410 to U+044F, so only the 64 between need the table.
char32_t Cp1251Char(uint8_t b) {
  if (b < 0x80) return b;
  if (b >= 0xC0) return 0x0410 + (b - 0xC0);
  return kHigh[b - 0x80];
}

// The inverse of Cp1251Char, -1 for a character the code page lacks. U+0451 is found at index 56
// and gives 0x80 + 56 = 0xB8.
int Cp1251Byte(char32_t c) {
  if (c < 0x80) return static_cast<int>(c);
  if (c >= 0x0410 && c <= 0x044F) return static_cast<int>(0xC0 + (c - 0x0410));
  for (int i = 0; i < 64; ++i)
    if (kHigh[i] == c) return 0x80 + i;
  return -1;
}

// len is at least 1 even for a bad byte, so loops that step by it always end. c is a character
// only when ok is true.
struct Decoded {
  char32_t c;
  size_t len;
  bool ok;
};

// One character at s[i]; a byte that does not begin a well-formed sequence is
// a character of length 1 (ok false, c = the byte).
Decoded Decode(std::string_view s, size_t i) {
  // The caller ensures i < s.size(). The bytes D0 96 give 0x10 from the first, then (0x10 << 6) |
  // 0x16 = U+0416.
  uint8_t b0 = static_cast<uint8_t>(s[i]);
  if (b0 < 0x80) return {b0, 1, true};
  size_t len;
  char32_t c;
  char32_t min;
  // C0 and C1 could only begin overlong forms of ASCII, so two-byte sequences start at C2.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, c = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, c = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, c = b0 & 0x07, min = 0x10000;
  } else {
    return {b0, 1, false};
  }
  if (i + len > s.size()) return {b0, 1, false};
  for (size_t k = 1; k < len; ++k) {
    uint8_t b = static_cast<uint8_t>(s[i + k]);
    if ((b & 0xC0) != 0x80) return {b0, 1, false};
    c = (c << 6) | (b & 0x3F);
  }
  // min rejects overlong forms: E0 80 80 passes the bit checks but yields 0, below 0x800.
  // Surrogates and values past U+10FFFF are refused too.
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return {b0, 1, false};
  return {c, len, true};
}

// Applies map to each well-formed character and copies bad bytes unchanged, so damaged text
// survives. The result may differ in length: U+0130 takes two bytes, its lower case "i" one.
template <typename Map>
std::string MapCase(std::string_view s, Map map) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    Decoded d = Decode(s, i);
    if (d.ok)
      out += EncodeUtf8(map(d.c));
    else
      out += s[i];
    i += d.len;
  }
  return out;
}

bool Even(char32_t c) { return (c & 1) == 0; }

}  // namespace

// U+0416 becomes D0 96. A value past U+10FFFF becomes U+FFFD, but surrogates are encoded as they
// come, so Utf32ToUtf8 replaces them before calling.
std::string EncodeUtf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c <= 0x10FFFF) {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += "\xEF\xBF\xBD";
  }
  return out;
}

std::string Cp1251ToUtf8(std::string_view cp1251) {
  std::string out;
  out.reserve(cp1251.size() * 2);
  // The cast matters where char is signed: without it, bytes from 0x80 up would reach the table as
  // negative numbers.
  for (char ch : cp1251) out += EncodeUtf8(Cp1251Char(static_cast<uint8_t>(ch)));
  return out;
}

std::string Utf8ToCp1251(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    Decoded d = Decode(utf8, i);
    int b = d.ok ? Cp1251Byte(d.c) : -1;
    out += b < 0 ? '?' : static_cast<char>(b);
    i += d.len;
  }
  return out;
}

// Unlike Utf8ToCp1251, stops at the first character that cannot be converted. The result is built
// aside, so out keeps its old value on failure.
bool Utf8ToCp1251Exact(std::string_view utf8, std::string& out) {
  std::string result;
  result.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    Decoded d = Decode(utf8, i);
    int b = d.ok ? Cp1251Byte(d.c) : -1;
    if (b < 0) return false;
    result += static_cast<char>(b);
    i += d.len;
  }
  out = std::move(result);
  return true;
}

char32_t CharLower(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  // 0xD7 is the multiplication sign, which sits among the capitals but has no lower case.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  if (c < 0x100) return c;
  if (c == 0x130) return 'i';
  // Here capital and small letters alternate with the capital on the even code, as in 0x100 and
  // 0x101. In the ranges of the next test the capital is the odd one.
  if ((c <= 0x12F || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) && Even(c)) return c + 1;
  if (((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) && !Even(c)) return c + 1;
  if (c == 0x178) return 0xFF;
  if (c == 0x386) return 0x3AC;
  if (c >= 0x388 && c <= 0x38A) return c + 37;
  if (c == 0x38C) return 0x3CC;
  if (c == 0x38E || c == 0x38F) return c + 63;
  if ((c >= 0x391 && c <= 0x3A1) || (c >= 0x3A3 && c <= 0x3AB)) return c + 32;
  if (c >= 0x400 && c <= 0x40F) return c + 80;
  if (c >= 0x410 && c <= 0x42F) return c + 32;
  if (((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF) || (c >= 0x4D0 && c <= 0x52F)) && Even(c))
    return c + 1;
  if (c == 0x4C0) return 0x4CF;
  if (c >= 0x4C1 && c <= 0x4CE && !Even(c)) return c + 1;
  return c;
}

char32_t CharUpper(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') ? c - 32 : c;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
  if (c == 0xFF) return 0x178;
  // Ends Latin-1 here, because the first range of the parity test below has no lower bound of its
  // own.
  if (c < 0x100) return c;
  if (c == 0x131) return 'I';
  if ((c <= 0x12F || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) && !Even(c)) return c - 1;
  if (((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) && Even(c)) return c - 1;
  if (c == 0x3AC) return 0x386;
  if (c >= 0x3AD && c <= 0x3AF) return c - 37;
  if (c == 0x3CC) return 0x38C;
  if (c == 0x3CD || c == 0x3CE) return c - 63;
  // Final sigma shares its capital with ordinary sigma, so the way back through CharLower gives
  // 0x3C3, not 0x3C2.
  if (c == 0x3C2) return 0x3A3;
  if ((c >= 0x3B1 && c <= 0x3C1) || (c >= 0x3C3 && c <= 0x3CB)) return c - 32;
  if (c >= 0x430 && c <= 0x44F) return c - 32;
  if (c >= 0x450 && c <= 0x45F) return c - 80;
  if (((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF) || (c >= 0x4D0 && c <= 0x52F)) && !Even(c))
    return c - 1;
  if (c == 0x4CF) return 0x4C0;
  if (c >= 0x4C1 && c <= 0x4CE && Even(c)) return c - 1;
  return c;
}

std::string Utf8Lower(std::string_view s) { return MapCase(s, CharLower); }
std::string Utf8Upper(std::string_view s) { return MapCase(s, CharUpper); }

// Bytes from 0x80 up stay as they are, so UTF-8 sequences are never broken.
std::string LowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string Utf8CutToBytes(std::string_view s, size_t maxBytes) {
  size_t end = 0;
  while (end < s.size()) {
    size_t len = Decode(s, end).len;
    // A character that would cross the limit is left out whole: "a" followed by U+0416 cut to 2
    // bytes gives just "a".
    if (end + len > maxBytes) break;
    end += len;
  }
  return std::string(s.substr(0, end));
}

// Counts characters, not bytes; each bad byte counts as one.
size_t Utf8Length(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); i += Decode(s, i).len) ++n;
  return n;
}

// Scans from the start, so that characters are divided just as Decode divides them elsewhere.
// Empty input gives an empty string.
std::string Utf8LastChar(std::string_view s) {
  size_t last = 0, len = 0;
  for (size_t i = 0; i < s.size(); i += len) {
    len = Decode(s, i).len;
    last = i;
  }
  return std::string(s.substr(last, s.empty() ? 0 : len));
}

// Empty text is valid.
bool Utf8Valid(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    Decoded d = Decode(s, i);
    if (!d.ok) return false;
    i += d.len;
  }
  return true;
}

std::u32string Utf8ToUtf32(std::string_view s) {
  std::u32string out;
  for (size_t i = 0; i < s.size();) {
    Decoded d = Decode(s, i);
    // One U+FFFD stands for each bad byte, so the result has as many elements as Utf8Length
    // counts.
    out += d.ok ? d.c : U'\uFFFD';
    i += d.len;
  }
  return out;
}

std::string Utf32ToUtf8(std::u32string_view s) {
  std::string out;
  for (char32_t c : s) out += EncodeUtf8((c >= 0xD800 && c <= 0xDFFF) ? 0xFFFD : c);
  return out;
}

}  // namespace platform
