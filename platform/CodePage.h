// SPDX-License-Identifier: GPL-2.0-or-later
// Windows-1251 <-> UTF-8, and UTF-8 helpers that act on whole characters.
// Malformed UTF-8: every byte that does not begin a well-formed sequence
// counts as one character of its own and is kept as it is.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

std::string Cp1251ToUtf8(std::string_view cp1251);
// Characters without a Windows-1251 code become '?'.
std::string Utf8ToCp1251(std::string_view utf8);
// The same, but false (out unchanged) when a character has no Windows-1251
// code or the text is not well-formed UTF-8.
bool Utf8ToCp1251Exact(std::string_view utf8, std::string& out);

// Lower / upper case of every character (ASCII, Latin-1, Latin Extended-A,
// Greek, Cyrillic); other characters unchanged.
std::string Utf8Lower(std::string_view s);
// Lower case of the ASCII letters only (keys, switches, extensions).
std::string LowerAscii(std::string_view s);
std::string Utf8Upper(std::string_view s);
char32_t CharLower(char32_t c);
char32_t CharUpper(char32_t c);

// The longest prefix of whole characters that fits in maxBytes bytes.
std::string Utf8CutToBytes(std::string_view s, size_t maxBytes);
// Number of characters.
size_t Utf8Length(std::string_view s);
// The last character as its bytes; empty for an empty text.
std::string Utf8LastChar(std::string_view s);
// True when s is well-formed UTF-8 (no overlong forms, no surrogates, <= U+10FFFF).
bool Utf8Valid(std::string_view s);

std::u32string Utf8ToUtf32(std::string_view s);  // malformed bytes as U+FFFD
std::string Utf32ToUtf8(std::u32string_view s);
std::string EncodeUtf8(char32_t c);

}  // namespace platform
