// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/Plan.h"

#include <cstdio>

#include "cli/CliSupport.h"
#include "cli/Transfer.h"

namespace zorvikcli {

namespace {

// These carry bytes: Execute counts them in the progress run and leaves their closing line to the
// runner.
bool Moves(const Step& s) { return s.act == Act::Fetch || s.act == Act::Upload; }

const char* Verb(Act act) {
  switch (act) {
    case Act::Fetch:
      return "fetch";
    case Act::Upload:
      return "upload";
    case Act::Erase:
      return "erase";
    case Act::Keep:
      return "keep";
    case Act::Remove:
      return "remove";
  }
  return "";
}

const char* PastVerb(Act act) {
  switch (act) {
    case Act::Erase:
      return "erased";
    case Act::Keep:
      return "kept";
    case Act::Remove:
      return "removed";
    // Fetch and Upload end here; Execute asks only for steps that move no bytes.
    default:
      return "";
  }
}

std::string Tail(const Step& s) {
  if (Moves(s)) return " (" + std::to_string(s.size) + " bytes)";
  return s.why.empty() ? "" : " (" + s.why + ")";
}

}  // namespace

int Execute(Context& c, const std::vector<Step>& steps, const StepRunner& run, Outcome& outcome,
            const std::function<int()>& finish) {
  int moves = 0;
  std::uint64_t bytes = 0;
  // A full pass before any step is taken, as StartRun needs the totals: fetches of 3 and 7 bytes
  // and one keep give 2 moves, 10 bytes.
  for (const auto& s : steps) {
    if (c.options.dryRun) std::printf("would %s %s%s\n", Verb(s.act), s.path.c_str(), Tail(s).c_str());
    moves += Moves(s);
    bytes += Moves(s) ? s.size : 0;
  }
  if (c.options.dryRun) return kExitOk;

  c.progress.StartRun(moves, bytes);
  for (const auto& s : steps) {
    const int code = Moves(s) ? Transferred(c, s.path, s.size, [&] { return run(s); }) : run(s);
    outcome.Add(code);
    if (code == kExitOk && !Moves(s)) Note("%s %s%s\n", PastVerb(s.act), s.path.c_str(), Tail(s).c_str());
    // Tested ahead of the code, so an interrupt ends the run with kExitAborted even when this step
    // succeeded.
    if (Interrupted()) return kExitAborted;
    if (code == kExitUnplugged) return code;  // already said
    // Only a failed move probes the phone here; a failed erase, keep or remove goes on to the next
    // step.
    if (code != kExitOk && Moves(s) && !PhoneStillAnswers())
      return FailLostPhone("; run the command again to go on");
  }
  return finish ? finish() : kExitOk;
}

}  // namespace zorvikcli
