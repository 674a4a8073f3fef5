// SPDX-License-Identifier: GPL-2.0-or-later
#include "mount/NameRules.h"

#include <cerrno>

#include "FileMan/PhoneNames.h"
#include "platform/CodePage.h"

namespace zmount {

// Checks a name in two steps, characters first and then length, so a name that fails both answers
// EINVAL, not ENAMETOOLONG.
int PhoneNameCharError(std::string_view name) {
  if (name.empty() || name == "." || name == ".." || !platform::Utf8Valid(name)) return EINVAL;
  // Where char is signed, the bytes of a UTF-8 letter are negative; without the cast they would
  // count as below 32.
  for (char c : name)
    if (static_cast<unsigned char>(c) < 32 || c == 127 ||
        std::string_view("/\\:\"").find(c) != std::string_view::npos)
      return EINVAL;
  return 0;
}

int PhoneNameError(std::string_view name) {
  if (int e = PhoneNameCharError(name)) return e;
  const TPhoneNameLength length = PhoneNameLength(name);
  return length.Bytes > length.Limit ? ENAMETOOLONG : 0;
}

bool IsHiddenName(std::string_view name) { return name.size() > 1 && name[0] == '.' && name != ".."; }

}  // namespace zmount
