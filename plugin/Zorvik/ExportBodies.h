// SPDX-License-Identifier: GPL-2.0-or-later
// The bodies of the exports of the plug-in's entry points and enumeration. The
// extern "C" exports (Exports.cpp) run them under the export lock; tests of the
// internals call them directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "fsplugin.h"

namespace zorvik {

// Bytes that FsSendCommand writes at most into the caller's buffer, NUL included.
inline constexpr int32_t kMaxReplyBytes = 65535;

int32_t Init(int32_t pluginNr, FsProgressProc progress, FsLogProc log, FsRequestProc request);
uint8_t Setup(int32_t useIniFile, int32_t allowDialog, int32_t port, int32_t baud, const char* settings);
uint8_t Connect();
FsBool Disconnect(const char* root);
void Version(char* buffer);
void GetDefRootName(char* buffer, int32_t size);
uint8_t IsBusy();
void SendCommand(const char* command, char* reply);

FsHandle FindFirst(const char* path, FsFindData* findData);
FsBool FindNext(FsHandle handle, FsFindData* findData);
int32_t FindClose(FsHandle handle);

// A boolean or 8-bit flag argument: only its low byte counts.
inline bool FlagArgument(int32_t value) { return (value & 0xFF) != 0; }

// Copies text with its NUL into buffer, cut so that at most size bytes are
// written (NUL included), never inside a UTF-8 character. Nothing when size < 1.
void CopyOut(const std::string& text, char* buffer, size_t size);

}  // namespace zorvik
