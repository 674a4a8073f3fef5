// The file commands of zorvik-cli: get, put and rm of files, folders (-r) and
// remote patterns; each failure is reported and the run goes on.
#pragma once

#include <string>
#include <vector>

#include "cli/Command.h"

namespace zorvikcli {

int CmdGet(Context& c, const std::vector<std::string>& args);
int CmdPut(Context& c, const std::vector<std::string>& args);
int CmdRm(Context& c, const std::vector<std::string>& args);

// Uploads local as remote. A phone file already there is replaced without
// ever leaving the phone with neither copy: the new file goes up under a work
// name ("~" before the name) first, then the old one is erased and the new
// one written under its own name, then the work copy is erased. written gets
// the phone path the plug-in wrote. exact: the name and bytes as they stand.
int UploadReplacing(const std::string& local, const std::string& remote, bool exact,
                    std::string& written);

// After a failed transfer: whether the phone still answers (else the run stops).
bool PhoneStillAnswers();

}  // namespace zorvikcli
