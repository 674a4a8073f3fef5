// Virtual paths, reply fields and the checks on names that cross the line.
#include "FileMan/Paths.h"

#include "FileMan/Exchange.h"

std::string NormalizePath(std::string Path) {
  for (char& C : Path)
    if (C == '\\') C = '/';
  return Path;
}

// A path with no slash, or with its only slash in front, has the root as its parent, so the result
// is never empty. "/a/b" gives "/a", and "/a" gives "/".
std::string ParentPath(const std::string& Path) {
  const size_t Slash = Path.rfind('/');
  if (Slash == std::string::npos || Slash == 0) return "/";
  return Path.substr(0, Slash);
}

std::string EntryName(const std::string& Path) {
  const size_t Slash = Path.rfind('/');
  return Slash == std::string::npos ? Path : Path.substr(Slash + 1);
}

// N counts from 0. A quoted field is removed up to its closing quote before the comma is looked
// for, so commas inside quotes do not separate fields: for "a,b",12 and N = 1 the text shrinks to
// ,12 and then to 12.
std::string ReplyField(std::string Text, int N) {
  auto EraseThrough = [&Text](char C) {
    const size_t At = Text.find(C);
    // Without a match the text stays whole, so an N past the last unquoted field returns that last
    // field: 5 with N = 3 gives 5.
    if (At != std::string::npos) Text.erase(0, At + 1);
  };
  for (int i = 0; i < N; ++i) {
    if (!Text.empty() && Text[0] == '"') {
      Text.erase(0, 1);
      EraseThrough('"');
    }
    EraseThrough(',');
  }
  std::string Field;
  if (!Text.empty() && Text[0] == '"') {
    const size_t Close = Text.find('"', 1);
    Field = Close == std::string::npos ? std::string() : Text.substr(1, Close - 1);
  } else {
    Field = Text.substr(0, Text.find(','));
  }
  Field = TrimText(Field);
  // Quotes that stood behind leading blanks show up only after the trim.
  if (Field.size() >= 2 && Field.front() == '"' && Field.back() == '"')
    Field = TrimText(std::string_view(Field).substr(1, Field.size() - 2));
  return Field;
}

bool IsSafeCommandText(std::string_view Text) {
  return Text.find_first_of("\"\r\n") == std::string_view::npos;
}

bool IsPlainEntryName(std::string_view Name) {
  return Name != "." && Name != ".." && Name.find_first_of("/\\") == std::string_view::npos;
}
