// SPDX-License-Identifier: GPL-2.0-or-later
// The model description file: its lines, attribute lookup, the section of
// the connected phone and its folder table.
#include "FileMan/ModelFile.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>

#include "FileMan/State.h"
#include "platform/CodePage.h"

namespace {

// Turns the bytes of a model description into FMState.ModelFile, finds the section that serves
// FMState.ModelName and keeps its folder names with their line indexes in FMState.ModelDirs.
// LoadModelFile comes first, then FindModelSection with ModelName and PIMS already set;
// FindFolderLine reads what that leaves. The stored values index ModelFile, so a reload needs
// another FindModelSection before they mean anything. IsHiddenPimsFolder scans the section afresh,
// because ModelDirs leaves out the PIMS-only folders it asks about.
bool IsCommentLine(const std::string& Line) { return Line.empty() || Line[0] == ';'; }

}  // namespace

std::vector<std::string> SplitModelText(std::string_view Text) {
  // Without a NUL, find gives npos and substr keeps the whole text.
  Text = Text.substr(0, Text.find('\0'));
  std::vector<std::string> Lines;
  std::string Line;
  for (size_t i = 0; i < Text.size(); ++i) {
    if (Text[i] != '\r') {
      Line += Text[i];
      continue;
    }
    Lines.push_back(std::move(Line));
    Line.clear();
    // "a\r\nb\nc" gives "a" and "b\nc": an LF is swallowed only right after its CR.
    if (i + 1 < Text.size() && Text[i + 1] == '\n') ++i;
  }
  if (!Line.empty()) Lines.push_back(std::move(Line));
  return Lines;
}

void LoadModelFile(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  // A stream that failed to open yields no bytes, so ModelFile is replaced by an empty list, not
  // left as it was.
  std::string Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  FMState.ModelFile = SplitModelText(Bytes);
}

std::string GetAttrValue(std::string_view Line, std::string_view Name) {
  const std::string Key = platform::LowerAscii(Name) + "=";
  // The position comes from the lowered copy but is used in Line itself, so lowering must keep
  // every byte in its place.
  const size_t At = platform::LowerAscii(Line).find(Key);
  if (At == std::string::npos) return {};
  std::string_view Rest = Line.substr(At + Key.size());
  if (Rest.empty()) return {};
  if (Rest[0] == '"') {
    Rest.remove_prefix(1);
    const size_t Close = Rest.find('"');
    // An unclosed quote counts as no value, not as the rest of the line.
    return Close == std::string_view::npos ? std::string() : std::string(Rest.substr(0, Close));
  }
  return std::string(Rest.substr(0, Rest.find_first_of(" >")));
}

int32_t DecimalValue(std::string_view Text) {
  bool Negative = false;
  if (!Text.empty() && (Text[0] == '-' || Text[0] == '+')) {
    Negative = Text[0] == '-';
    Text.remove_prefix(1);
  }
  int64_t Value = 0;
  // One above the largest int32_t, 2147483648, is the magnitude of the smallest, so "-2147483648"
  // is read exactly.
  constexpr int64_t Limit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
  for (char C : Text) {
    if (C < '0' || C > '9') break;
    // Clamping at every digit keeps the next multiplication far inside int64_t, however long the
    // digit run.
    Value = std::min<int64_t>(Value * 10 + (C - '0'), Limit);
  }
  if (Negative) return static_cast<int32_t>(-Value);
  return static_cast<int32_t>(std::min<int64_t>(Value, Limit - 1));
}

std::optional<std::vector<int>> ModelSectionDirLines() {
  const std::vector<std::string>& Lines = FMState.ModelFile;
  const std::string& Model = FMState.ModelName;
  int Start = -1, End = -1;
  // Stops at the first closing tag after a match; until then a later matching opening tag moves
  // Start.
  for (size_t i = 0; i < Lines.size() && End == -1; ++i) {
    const std::string& Line = Lines[i];
    if (IsCommentLine(Line)) continue;
    // find("") succeeds in any string, so an empty ModelName would pick the first section without
    // this test.
    if (!Model.empty() && Line.find("<filemanager") != std::string::npos &&
        GetAttrValue(Line, "model").find(Model) != std::string::npos)
      Start = static_cast<int>(i);
    if (Start != -1 && Line.find("</filemanager") != std::string::npos) End = static_cast<int>(i);
  }
  // No section is kept apart from a section without folders, which gives an empty vector.
  if (Start == -1 || End == -1) return std::nullopt;
  std::vector<int> DirLines;
  for (int i = Start; i <= End; ++i)
    if (!IsCommentLine(Lines[i]) && Lines[i].find("<dir ") != std::string::npos) DirLines.push_back(i);
  return DirLines;
}

bool FindModelSection() {
  const std::optional<std::vector<int>> DirLines = ModelSectionDirLines();
  if (!DirLines) return false;
  // Cleared only once a section is found, so a failed lookup leaves the earlier table standing.
  FMState.ModelDirs = TListing();
  for (int i : *DirLines) {
    const std::string& Line = FMState.ModelFile[i];
    // In PIMS mode the folder tree comes from the phone itself.
    if (FMState.PIMS || GetAttrValue(Line, "mode") == "PIMS") continue;
    FMState.ModelDirs.Add(GetAttrValue(Line, "name"), i);
  }
  return true;
}

bool IsHiddenPimsFolder(const std::string& Path) {
  if (FMState.PIMS) return false;
  const std::optional<std::vector<int>> DirLines = ModelSectionDirLines();
  if (!DirLines) return false;
  return std::any_of(DirLines->begin(), DirLines->end(), [&Path](int i) {
    const std::string& Line = FMState.ModelFile[i];
    return GetAttrValue(Line, "mode") == "PIMS" && GetAttrValue(Line, "name") == Path;
  });
}

std::string FindFolderLine(const std::string& Path) {
  const TListing& Dirs = FMState.ModelDirs;
  if (Dirs.Empty()) return {};
  const int Found = Dirs.IndexOf(Path);
  // A path missing from the table gets the line of the section's first listed folder.
  const int32_t LineIndex = Dirs.Items[Found == -1 ? 0 : Found].Value;
  if (LineIndex < 0 || static_cast<size_t>(LineIndex) >= FMState.ModelFile.size()) return {};
  return FMState.ModelFile[LineIndex];
}
