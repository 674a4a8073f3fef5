// SPDX-License-Identifier: GPL-2.0-or-later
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
// The name hosts see for an entry name from the phone: the name itself when
// a PC file name can hold it as it stands; else the name with every byte that
// a PC name cannot carry (a control byte, "/", "\\", the dots of "." and "..",
// every "%") written as "%XX" in upper-case hex.
std::string PcEntryName(std::string_view PhoneName);
// The phone's name for an entry name from a host: what PcEntryName made the
// name from, or the name as it stands when PcEntryName makes no such name.
std::string PhoneEntryName(std::string_view PcName);
// The phone's name of the last component of a host path.
std::string PhoneEntryNameOf(const std::string& Path);
