// SPDX-License-Identifier: GPL-2.0-or-later
// The steps of a backup or a restore, all decided before the first is taken,
// and the one executor that takes them. A dry run passes through the same
// executor, which then prints each step instead of taking it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cli/Command.h"

namespace zorvikcli {

enum class Act {
  Fetch,   // a phone file into the backup
  Upload,  // a backup copy onto the phone
  Erase,   // a phone file not in the backup (--delete)
  Keep,    // a copy of a file gone from the phone, left in the backup
  Remove,  // a copy of a file gone from the phone, taken out of the backup
};

struct Step {
  Act act;
  std::string path;        // the phone path
  std::uint64_t size = 0;  // the bytes a fetch or an upload moves
  std::string why;         // said after the path, in parentheses, when set
};

// Takes one step: kExitOk, or the code of its failure with its line printed.
// A fetch or an upload prints its own line when done (it may say more than
// the path); the executor prints the others'.
using StepRunner = std::function<int(const Step&)>;

// Takes the steps in order, fetches and uploads under the progress run, and
// then calls finish; with --dry-run prints "would ..." for each step and
// takes none, nor calls finish. Failures are counted in outcome and the run
// goes on; returns the code that ended the run early (the phone lost, the run
// interrupted: the steps left untaken), else finish's code.
int Execute(Context& c, const std::vector<Step>& steps, const StepRunner& run, Outcome& outcome,
            const std::function<int()>& finish = {});

}  // namespace zorvikcli
