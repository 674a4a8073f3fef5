// SPDX-License-Identifier: GPL-2.0-or-later
// Downloading a phone file.
#pragma once

#include <string>
#include <string_view>

void ReadPhoneFile(const std::string& PhoneName, const std::string& LocalName, bool ChangeDir,
                   std::string& Result);
// Chunks of the overlapped port while a download (state 5) is in progress;
// the chunk handler ReadPhoneFile sets for OnPortData.
void OnReadChunk(std::string_view Chunk);
