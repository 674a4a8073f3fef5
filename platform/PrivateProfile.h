// SPDX-License-Identifier: GPL-2.0-or-later
// Private-profile (".ini") files with the Windows semantics: sections and keys
// matched without regard to case, values trimmed and unquoted on reading, all
// other content of the file kept on writing, the file rewritten atomically (a
// temporary file in the same folder, fsync, rename): a failure leaves the old
// file as it was. Safe to call from several threads.
#pragma once

#include <string>

namespace platform {

// The value's leading integer (decimal, or hex after 0x; optional sign);
// def when the file, section or key is missing or the value is empty; 0 when
// the value does not begin with a number.
int GetPrivateProfileInt(const std::string& section, const std::string& key, int def,
                         const std::string& file);

// The value, trimmed of spaces and tabs, with one pair of surrounding quotes
// ("..." or '...') removed; def when the key is missing.
std::string GetPrivateProfileString(const std::string& section, const std::string& key,
                                    const std::string& def, const std::string& file);

// Sets key=value in the section (the first one of that name), adding the
// section and/or key when missing; creates the file when missing. False when
// the file cannot be written.
bool WritePrivateProfileString(const std::string& section, const std::string& key, const std::string& value,
                               const std::string& file);

// Removes the key (Windows: a null value) or the whole section (a null key).
bool DeletePrivateProfileKey(const std::string& section, const std::string& key, const std::string& file);
bool DeletePrivateProfileSection(const std::string& section, const std::string& file);

}  // namespace platform
