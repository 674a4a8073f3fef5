// SPDX-License-Identifier: GPL-2.0-or-later
// The exit codes of the command-line programs: one number per cause, the
// same in every program.
#pragma once

namespace host {

enum ExitCode {
  kExitOk = 0,
  kExitUsage = 2,        // bad usage, or input refused before anything is done
  kExitUnreachable = 3,  // the phone does not answer (or the port does not open)
  kExitNotFound = 4,
  kExitExists = 5,
  kExitRead = 6,
  kExitWrite = 7,
  kExitAborted = 8,      // interrupted (Ctrl-C) or a transfer aborted
  kExitPhoneError = 9,   // the phone answered an error
  kExitIncomplete = 10,  // a run that had to leave files out (names the PC cannot store)
  kExitUnplugged = 11,   // the phone's device went away under the run
  kExitNotMounted = 12,  // a file system that could not be mounted or served
};

}  // namespace host
