// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/InstallCheck.h"

#include <filesystem>

#include "games/GameCheck.h"

namespace zorvikcli {

std::optional<std::string> InstallProblems(const std::string& jad, const std::string& jar,
                                           const std::string& model) {
  // The phone receives the suite under the .jad's own name (see SuiteFileName).
  const games::TGameCheck check =
      games::CheckGame(jad, jar, model, std::filesystem::path(jad).stem().string());
  if (check.Passed()) return std::nullopt;
  std::string line = jad + ":";
  for (size_t i = 0; i < check.Problems.size(); ++i)
    line += (i ? "; " : " ") + games::DescribeProblem(check.Problems[i]);
  return line + " (--force installs it anyway)";
}

}  // namespace zorvikcli
