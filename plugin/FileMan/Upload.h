// SPDX-License-Identifier: GPL-2.0-or-later
// Uploading a local file, and the end of an upload the host stopped.
#pragma once

#include <string>
#include <string_view>

// The upload lowers the extension of PhoneName unless KeepName is set.
void WritePhoneFile(const std::string& LocalName, const std::string& PhoneName, bool ChangeDir,
                    std::string& Result, bool KeepName = false);
// After an aborted upload the phone still takes what it receives as the file's
// data until it gives the upload up itself. Every exchange first waits for
// that end (the phone's closing line, or a time limit counted from the abort),
// then erases the partial file when the name was free before the upload.
// Nothing when no upload was abandoned or no phone is connected. The
// exchange's gate, set by WritePhoneFile.
void EndAbandonedUpload();
// Chunks of the overlapped port while an upload (state 6) is in progress;
// the chunk handler WritePhoneFile sets for OnPortData.
void OnWriteChunk(std::string_view Chunk);
