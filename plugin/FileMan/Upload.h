// Uploading a local file, and the end of an upload the host stopped.
#pragma once

#include <string>
#include <string_view>

// The upload lowers the extension of PhoneName unless KeepName is set.
void WritePhoneFile(const std::string& LocalName, const std::string& PhoneName, bool ChangeDir,
                    std::string& Result, bool KeepName = false);
// The name an upload that replaces the file PhoneName goes up under first, in
// the same folder: "~" before the name part, in place of its first character
// where the name would not fit the phone otherwise.
std::string ReplacementWorkName(const std::string& PhoneName);
// Uploads LocalName over the phone file PhoneName so that the old file stays
// until the new one is whole on the phone, also on a phone that writes over a
// name in place: the new file goes up under ReplacementWorkName, then over
// PhoneName, then the work copy is erased. A refusal, a time-out or the host's
// abort (also in its answer to the work copy's final report) before the
// second upload is done leave the old file; the work copy is erased while the
// phone answers. A line that drops during the second upload leaves the new
// file whole under the work name. Result as WritePhoneFile, or the erase's
// status when only the work copy could not be erased; kTransferAborted when
// the host stopped the replacement.
void ReplacePhoneFile(const std::string& LocalName, const std::string& PhoneName, bool ChangeDir,
                      std::string& Result, bool KeepName = false);
// After an aborted upload the phone still takes what it receives as the file's
// data until it gives the upload up itself. Every exchange first waits for
// that end (the phone's closing line, or a time limit counted from the abort),
// then erases the partial file when the name was free before the upload.
// Nothing when no upload was abandoned or no phone is connected.
void EndAbandonedUpload();
// Chunks of the overlapped port while an upload (state 6) is in progress;
// called by OnPortData.
void OnWriteChunk(std::string_view Chunk);
