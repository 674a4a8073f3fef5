// SPDX-License-Identifier: GPL-2.0-or-later
// What Java each supported phone model runs, and its screen.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace games {

struct TPhoneProfile {
  std::string_view Model;          // AT+CGMM text
  std::string_view Profile;        // MicroEdition-Profile it implements, "MIDP-1.0"
  std::string_view Configuration;  // MicroEdition-Configuration, "CLDC-1.0"
  int ScreenWidth = 0, ScreenHeight = 0;
};

// The entry of a model (exact text), or nullopt for a model we do not know.
std::optional<TPhoneProfile> FindPhoneProfile(std::string_view model);

// Whether a phone running `implemented` ("MIDP-2.0") satisfies a suite's
// blank-separated list of required ones ("MIDP-1.0", "MIDP-2.0 JSR-75"):
// each required one must name the same family at the same or a lower
// version.  An empty requirement is satisfied.
bool SatisfiesRequirement(std::string_view implemented, std::string_view required);

}  // namespace games
