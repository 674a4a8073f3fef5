// SPDX-License-Identifier: GPL-2.0-or-later
// The model description file: its lines, the section of the connected
// model and the description lines of its folders.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Splits the file's bytes into lines: CR LF or a lone CR ends a line, a lone
// LF does not, a NUL byte ends the text.
std::vector<std::string> SplitModelText(std::string_view Text);
// ModelFile := the lines of the file at Path (empty when it cannot be read).
void LoadModelFile(const std::string& Path);
std::string GetAttrValue(std::string_view Line, std::string_view Name);
// Leading sign and decimal digits, 0 when there are none.
int32_t DecimalValue(std::string_view Text);
// Indexes into ModelFile of every <dir> line (PIMS-only ones included) of
// the section that serves ModelName; none when no section does.
std::optional<std::vector<int>> ModelSectionDirLines();
bool FindModelSection();
// True for a folder of the connected model that only the PIMS&FM mode has,
// while that mode is off: the phone lists it, but it is no file.
bool IsHiddenPimsFolder(const std::string& Path);
std::string FindFolderLine(const std::string& Path);
