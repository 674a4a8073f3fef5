// Virtual paths, reply fields and the checks on names that cross the line.
#pragma once

#include <string>
#include <string_view>

std::string NormalizePath(std::string Path);
std::string ParentPath(const std::string& Path);
std::string EntryName(const std::string& Path);
std::string ReplyField(std::string Text, int N);
// Text that may stand between the double quotes of an AT argument: no
// double quote, CR or LF, which would end the argument or the command.
bool IsSafeCommandText(std::string_view Text);
// A name from the phone that names one entry and nothing else: no path
// separator, not "." or "..".
bool IsPlainEntryName(std::string_view Name);
