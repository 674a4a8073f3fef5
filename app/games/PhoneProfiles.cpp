// SPDX-License-Identifier: GPL-2.0-or-later
#include "games/PhoneProfiles.h"

#include <algorithm>
#include <vector>

namespace games {

namespace {

// The models of Zorvik.xml (a test holds the two lists, and the About box's,
// together).  The X and E100 series and the E700 run the first MIDP; the
// E800 family the second.
// clang-format off
constexpr TPhoneProfile kProfiles[] = {
    {"SGH-X100",  "MIDP-1.0", "CLDC-1.0", 128, 128},
    {"SGH-X100A", "MIDP-1.0", "CLDC-1.0", 128, 128},
    {"SGH-X600",  "MIDP-1.0", "CLDC-1.0", 128, 160},
    {"SGH-E100",  "MIDP-1.0", "CLDC-1.0", 128, 128},
    {"SGH-E700",  "MIDP-1.0", "CLDC-1.0", 128, 160},
    {"SGH-E800",  "MIDP-2.0", "CLDC-1.1", 176, 220},
    {"SGH-E820",  "MIDP-2.0", "CLDC-1.1", 176, 220},
};
// clang-format on

struct TVersioned {
  std::string_view Family;
  std::vector<int> Version;  // empty when the text has none
};

// "MIDP-2.0" -> MIDP, {2, 0}.
TVersioned Split(std::string_view text) {
  // The last dash separates the version, so a family may contain dashes itself. The views in the
  // result refer to the caller's text.
  TVersioned v;
  size_t dash = text.rfind('-');
  v.Family = text.substr(0, dash);
  if (dash == std::string_view::npos) return v;
  std::string_view rest = text.substr(dash + 1);
  int part = 0;
  bool digits = false;
  for (char c : rest) {
    // The bound keeps part at 999999 or below, so the int cannot overflow; a longer number makes
    // the text count as having no version.
    if (c >= '0' && c <= '9' && part < 100000) {
      part = part * 10 + (c - '0');
      digits = true;
    } else if (c == '.' && digits) {
      v.Version.push_back(part);
      part = 0;
      digits = false;
    } else {
      return {text, {}};  // not a version: the whole text names the family
    }
  }
  // Catches an empty version or a trailing dot, as in "MIDP-" or "MIDP-2.".
  if (!digits) return {text, {}};
  v.Version.push_back(part);
  return v;
}

bool NotNewer(std::vector<int> wanted, std::vector<int> have) {
  const size_t n = std::max(wanted.size(), have.size());
  // Padding with zeros makes "2" equal to "2.0". Parts then compare as numbers from the left, so
  // 1.10 is newer than 1.9.
  wanted.resize(n, 0);
  have.resize(n, 0);
  return wanted <= have;
}

}  // namespace

std::optional<TPhoneProfile> FindPhoneProfile(std::string_view model) {
  for (const TPhoneProfile& p : kProfiles)
    if (p.Model == model) return p;
  return std::nullopt;
}

bool SatisfiesRequirement(std::string_view implemented, std::string_view required) {
  const TVersioned have = Split(implemented);
  size_t pos = 0;
  while (pos < required.size()) {
    size_t end = required.find_first_of(" \t", pos);
    if (end == std::string_view::npos) end = required.size();
    std::string_view item = required.substr(pos, end - pos);
    pos = end + 1;
    if (item.empty()) continue;
    const TVersioned want = Split(item);
    if (want.Family != have.Family || !NotNewer(want.Version, have.Version)) return false;
  }
  return true;
}

}  // namespace games
