// SPDX-License-Identifier: GPL-2.0-or-later
// Virtual paths, reply fields and the checks on names that cross the line.
#include "FileMan/Paths.h"

#include <cstring>

#include "FileMan/ReplyLines.h"

// Works on "/"-separated paths, picks fields out of phone replies, and translates entry names
// between phone and PC. PcEntryName escapes a name only when it must, and PhoneEntryName undoes
// that, accepting its decoding only if PcEntryName turns it back into the same text. Both rest on
// the same escape test, so a change to the escaping rules must keep that round trip intact.
std::string NormalizePath(std::string Path) {
  for (char& C : Path)
    if (C == '\\') C = '/';
  return Path;
}

std::string ParentPath(const std::string& Path) {
  const size_t Slash = Path.rfind('/');
  // "/a" and "a" both give "/", while "/a/b" gives "/a".
  if (Slash == std::string::npos || Slash == 0) return "/";
  return Path.substr(0, Slash);
}

std::string EntryName(const std::string& Path) {
  const size_t Slash = Path.rfind('/');
  return Slash == std::string::npos ? Path : Path.substr(Slash + 1);
}

std::string ReplyField(std::string Text, int N) {
  auto EraseThrough = [&Text](char C) {
    const size_t At = Text.find(C);
    if (At != std::string::npos) Text.erase(0, At + 1);
  };
  // A quoted field is dropped through its closing quote before the comma is sought, so commas
  // inside it do not count: field 1 of "a,b",12 is 12.
  for (int i = 0; i < N; ++i) {
    if (!Text.empty() && Text[0] == '"') {
      Text.erase(0, 1);
      EraseThrough('"');
    }
    EraseThrough(',');
  }
  // A quoted field stands as it is: blanks and control bytes around a
  // phone's name belong to the name.
  if (!Text.empty() && Text[0] == '"') {
    const size_t Close = Text.find('"', 1);
    return Close == std::string::npos ? std::string() : Text.substr(1, Close - 1);
  }
  // A blank before the opening quote leads here, so the quotes are stripped after trimming and the
  // text inside is trimmed too.
  std::string Field = TrimText(Text.substr(0, Text.find(',')));
  if (Field.size() >= 2 && Field.front() == '"' && Field.back() == '"')
    Field = TrimText(std::string_view(Field).substr(1, Field.size() - 2));
  return Field;
}

bool IsSafeCommandText(std::string_view Text) {
  return Text.find_first_of("\"\r\n") == std::string_view::npos;
}

namespace {

constexpr char kEscape = '%';
constexpr const char* kHexDigits = "0123456789ABCDEF";

int HexValue(char C) {
  const char* At = std::strchr(kHexDigits, C);
  // strchr also matches the terminating NUL, which would otherwise pass for digit 16. Lower-case
  // hex is refused, as PcEntryName never writes it.
  return C != '\0' && At ? int(At - kHexDigits) : -1;
}

bool IsEscapeAt(std::string_view Name, size_t At) {
  return At + 2 < Name.size() && Name[At] == kEscape && HexValue(Name[At + 1]) >= 0 &&
         HexValue(Name[At + 2]) >= 0;
}

bool IsForeignByte(char C) {
  // Where char is signed, UTF-8 bytes from 0x80 up would be negative and pass for control bytes
  // without this cast.
  const auto U = static_cast<unsigned char>(C);
  return U < 0x20 || U == 0x7F || C == '/' || C == '\\';
}

// "." and ".." with blanks around them: a host takes them for the folder
// itself or its parent.
bool IsDotName(std::string_view Name) {
  std::string Dots;
  for (char C : Name)
    if (C != ' ') Dots += C;
  return Dots == "." || Dots == "..";
}

bool NeedsEscape(std::string_view Name) {
  if (IsDotName(Name)) return true;
  // A name that already looks escaped is escaped as well, or decoding would change it: "a%41"
  // becomes "a%2541", while "50%" stays.
  for (size_t At = 0; At < Name.size(); ++At)
    if (IsForeignByte(Name[At]) || IsEscapeAt(Name, At)) return true;
  return false;
}

}  // namespace

std::string PcEntryName(std::string_view PhoneName) {
  if (!NeedsEscape(PhoneName)) return std::string(PhoneName);
  const bool DotName = IsDotName(PhoneName);
  std::string Pc;
  for (char C : PhoneName) {
    // Once one byte needs escaping, every "%" is written out too, so decoding is unambiguous:
    // "a/b%" becomes "a%2Fb%25".
    if (IsForeignByte(C) || C == kEscape || (DotName && (C == '.' || C == ' '))) {
      const auto U = static_cast<unsigned char>(C);
      Pc += kEscape;
      Pc += kHexDigits[U >> 4];
      Pc += kHexDigits[U & 15];
    } else {
      Pc += C;
    }
  }
  return Pc;
}

std::string PhoneEntryName(std::string_view PcName) {
  std::string Phone;
  for (size_t At = 0; At < PcName.size(); ++At) {
    if (IsEscapeAt(PcName, At)) {
      Phone += static_cast<char>(HexValue(PcName[At + 1]) * 16 + HexValue(PcName[At + 2]));
      At += 2;
    } else {
      Phone += PcName[At];
    }
  }
  // "%41" decodes to "A", which PcEntryName leaves as "A", so the host's own "%41" is kept;
  // "%2E%2E" passes and gives "..".
  return PcEntryName(Phone) == PcName ? Phone : std::string(PcName);
}

std::string PhoneEntryNameOf(const std::string& Path) { return PhoneEntryName(EntryName(Path)); }
