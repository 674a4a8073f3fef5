// SPDX-License-Identifier: GPL-2.0-or-later
#include "binding/SuiteRebuild.h"

#include <algorithm>
#include <cstring>

#include "binding/PluginBinding.h"

namespace {

// Entry names of the Java folder as the plug-in lists them; false when the
// listing could not be had or the phone was lost while listing.
bool ListJavaFolder(std::vector<std::string>& names) {
  // Starts a new collection so that lost describes this listing alone. The detail lines gathered
  // earlier are gone afterwards, so callers must have evaluated them.
  StartPluginReports();
  FsFindData data{};
  const FsHandle search = PhoneFindFirst("/java/", data);
  if (search == FS_INVALID_HANDLE) return false;
  while (PhoneFindNext(search, data)) names.emplace_back(data.cFileName);
  PhoneFindClose(search);
  // PhoneFindNext returns false at the end of the list and may do so on a lost phone too; the flag
  // tells a complete listing from a broken one.
  return !CurrentPluginReports().lost;
}

}  // namespace

std::vector<std::string> AnnouncedUploads(const std::vector<std::string>& details) {
  std::vector<std::string> names;
  for (const std::string& line : details) {
    const auto title = std::find_if(std::begin(kPluginUploadTitles), std::end(kPluginUploadTitles),
                                    [&line](std::string_view t) { return line.starts_with(t); });
    if (title == std::end(kPluginUploadTitles)) continue;
    // "Uploading file /java/a.jar" leaves "/java/a.jar" here and "a.jar" below, the form in which
    // the folder listing gives names.
    const std::string path = line.substr(title->size());
    const std::size_t slash = path.rfind('/');
    names.push_back(slash == std::string::npos ? path : path.substr(slash + 1));
  }
  return names;
}

TRebuildResult RebuildJavaRegistry(bool addHiddenMidlets) {
  StartPluginReports();
  if (!CompileJavaSuites(addHiddenMidlets)) return {TRebuildOutcome::NoExport, {}};
  const PluginReports& reports = CurrentPluginReports();
  if (reports.lost) return {TRebuildOutcome::Lost, {}};
  // Must come before ListJavaFolder, which resets the reports that this reference points to.
  const std::vector<std::string> written = AnnouncedUploads(reports.details);
  if (written.empty()) return {TRebuildOutcome::NothingWritten, {}};
  std::vector<std::string> listed;
  if (!ListJavaFolder(listed)) return {TRebuildOutcome::Lost, {}};
  // The first announced file absent from the listing decides the result; later ones are not
  // examined.
  for (const std::string& file : written)
    if (std::find(listed.begin(), listed.end(), file) == listed.end())
      return {TRebuildOutcome::NotAccepted, file};
  return {TRebuildOutcome::Done, {}};
}
