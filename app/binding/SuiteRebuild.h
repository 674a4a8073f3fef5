// SPDX-License-Identifier: GPL-2.0-or-later
// The Java suite registry rebuild and the check of what it did.
//
// FsCompileJava returns nothing, so the outcome is judged from what the
// plug-in tells its host: a phone lost during the call (its disconnect log
// kind), the uploads it announced in its detail lines, and whether each of
// those files is in the Java folder's listing afterwards (the plug-in lists a
// written file only once the phone has acknowledged it).
#ifndef TELLURIN_SUITE_REBUILD_H
#define TELLURIN_SUITE_REBUILD_H

#include <string>
#include <vector>

// The detail line with which the plug-in announces an upload: this text, a
// blank and the phone name of the file.
inline constexpr const char* kPluginUploadTitle = "Закачка файла";

enum class TRebuildOutcome {
  Done,            // every file the rebuild wrote is on the phone
  NoExport,        // the plug-in has no FsCompileJava
  Lost,            // the phone went away during the rebuild or its check
  NothingWritten,  // the rebuild wrote no file (e.g. the old registry could not be read)
  NotAccepted,     // the phone did not take one of the files (File names it)
};

struct TRebuildResult {
  TRebuildOutcome Outcome = TRebuildOutcome::Done;
  std::string File;  // for NotAccepted: the entry name of the file
};

// The entry names (the text after the last "/") of the files whose uploads
// the detail lines announce, in order.
std::vector<std::string> AnnouncedUploads(const std::vector<std::string>& details);

// Runs FsCompileJava(addHiddenMidlets) through the binding and checks the
// Java folder ("/java/") afterwards.
TRebuildResult RebuildJavaRegistry(bool addHiddenMidlets);

#endif
