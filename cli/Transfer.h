// SPDX-License-Identifier: GPL-2.0-or-later
// The file commands of zorvik-cli: get, put and rm of files, folders (-r) and
// remote patterns; each failure is reported and the run goes on.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cli/Command.h"

namespace zorvikcli {

int CmdGet(Context& c, const std::vector<std::string>& args);
int CmdPut(Context& c, const std::vector<std::string>& args);
int CmdRm(Context& c, const std::vector<std::string>& args);

// Uploads local as remote. A phone file already there is replaced by the
// plug-in, which puts the old file back when the new one does not arrive
// whole. written gets the phone path the plug-in wrote,
// as progress learnt it. exact: the name and bytes as they stand.
int UploadReplacing(const Progress& progress, const std::string& local, const std::string& remote, bool exact,
                    std::string& written);

// One transfer of a run under the progress display: its file's label and size.
int Transferred(Context& c, const std::string& label, std::uint64_t size,
                const std::function<int()>& transfer);

// After a failed transfer: whether the phone still answers (else the run stops).
bool PhoneStillAnswers();

// Counts a transfer's result and prints shown when it is done; kExitOk to go
// on, or the code that ends the run: the phone no longer answers after a
// failure (the line saying so printed) or the run was interrupted.
int Settle(Outcome& outcome, int code, const std::string& shown);

}  // namespace zorvikcli
