// SPDX-License-Identifier: GPL-2.0-or-later
// Which names the phone can hold as they are. The mount never changes a
// name: one the phone cannot hold is refused.
#pragma once

#include <string_view>

namespace zmount {

// 0 when the phone holds Name as it is; ENAMETOOLONG when it is longer than
// the phone keeps (28 bytes for melodies, .mmf/.mel/.mid, and for a suite
// file's name without its "_suite" ending; 43 bytes for any other); EINVAL
// for a name that is not UTF-8, is "." or "..", or holds / \ : " or a
// control character.
int PhoneNameError(std::string_view name);

// The same for the characters only: names of the mount's own work files
// (hidden names, uploaded only under the name they are renamed to) may be
// longer.
int PhoneNameCharError(std::string_view name);

// A hidden name (leading "."), the form rsync and editors give the file they
// write before renaming it into place.
bool IsHiddenName(std::string_view name);

}  // namespace zmount
