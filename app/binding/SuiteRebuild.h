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
#include <string_view>
#include <vector>

// The detail line with which the plug-in announces an upload: one of these
// texts, then the phone name of the file. The plug-in speaks its user's
// language: the text is «Закачка файла %1» in each language it ships
// (i18n/zorvik_*.ts).
inline constexpr std::string_view kPluginUploadTitles[] = {"Закачка файла ", "Uploading file "};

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
