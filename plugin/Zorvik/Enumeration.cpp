// SPDX-License-Identifier: GPL-2.0-or-later
// FsFindFirst, FsFindNext, FsFindClose: a folder's cached listing as find-data
// records.
#include <cstring>
#include <filesystem>
#include <system_error>

#include "FileMan/FileMan.h"
#include "Zorvik/ExportBodies.h"
#include "Zorvik/Plugin.h"
#include "platform/Clock.h"

namespace {

// FindList is used only while the listing cache still holds it under
// FindPath, so a listing freed by a disconnect or reconnect is never read.
bool FindListAlive() {
  if (!FindList) return false;
  const auto it = FMState.ListingCache.find(SessionRecords.FindPath);
  return it != FMState.ListingCache.end() && it->second.get() == FindList;
}

void FillEntry(FsFindData* fd, const std::string& name, uint32_t attributes, uint32_t size) {
  std::memset(fd, 0, sizeof *fd);
  zorvik::CopyOut(name, fd->cFileName, sizeof fd->cFileName);
  fd->dwFileAttributes = attributes;
  fd->nFileSizeLow = size;
  const uint64_t now = platform::FileTimeNow();
  fd->ftCreationTime = {platform::FileTimeLow(now), platform::FileTimeHigh(now)};
  fd->ftLastWriteTime = fd->ftCreationTime;
}

bool SettingsFileExists() {
  std::error_code ec;
  return std::filesystem::exists(SettingsFilePath(), ec);
}

}  // namespace

namespace zorvik {

FsHandle FindFirst(const char* path, FsFindData* findData) {
  if (!findData) return FS_INVALID_HANDLE;
  std::memset(findData, 0, sizeof *findData);
  NoticeLostLine();  // then connected again below, as after any lost session
  if (!FMState.Connected && !FMState.SessionOpen) {
    if (!SettingsFileExists()) ShowSettingsDialog();  // the first-use dialog
    if (!FMState.Connected) ConnectPhone();
  }
  FillEntry(findData, "..", FS_ATTR_DIRECTORY, 0);
  if (!FMState.Connected) {
    DisconnectPhone();
    return FS_INVALID_HANDLE;
  }
  std::string folder = NormalizePath(path ? path : "");
  if (folder.empty()) folder = "/";
  if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (!IsPhoneFolder(folder)) {
    FindList = nullptr;
    return FS_INVALID_HANDLE;  // no entries: the phone has no such folder
  }
  FMState.CurrentPath = folder;
  SessionRecords.FindPath = folder;
  FindList = ListFolder();
  FMState.PhoneDir.clear();
  FMState.Reply.clear();
  // A listing that did not arrive whole is an error, never an empty folder.
  // A phone lost during it ends the session as a lost transfer does, so that
  // the next call connects afresh.
  if (!FindList) {
    if (!FMState.Connected) LoseSession();
    return FS_INVALID_HANDLE;
  }
  SessionRecords.FindDirLine = FMState.DirLine;
  FindHandle = 1;
  FindIndex = 0;
  return reinterpret_cast<FsHandle>(static_cast<intptr_t>(FindHandle));
}

FsBool FindNext(FsHandle /*handle*/, FsFindData* findData) {
  if (!findData) return FS_FALSE;
  std::memset(findData, 0, sizeof *findData);
  if (!FMState.Connected || !FindListAlive()) return FS_FALSE;
  const std::string prefix = SessionRecords.FindPath == "/" ? std::string() : SessionRecords.FindPath;
  const size_t count = FindList->Count();
  while (FindIndex >= 0 && static_cast<size_t>(FindIndex) < count &&
         IsHiddenPimsFolder(prefix + "/" + FindList->Items[static_cast<size_t>(FindIndex)].Name))
    ++FindIndex;
  if (FindIndex >= 0 && static_cast<size_t>(FindIndex) < count) {
    const TListEntry& e = FindList->Items[static_cast<size_t>(FindIndex)];
    int32_t value = e.Value;
    bool folder;
    if (FMState.PIMS) {
      folder = value == -1;
      if (folder) value = 0;
    } else {
      folder = FMState.ModelDirs.IndexOf(prefix + "/" + e.Name) >= 0;
    }
    FillEntry(findData, e.Name, folder ? FS_ATTR_DIRECTORY : 0, static_cast<uint32_t>(value));
    ++FindIndex;
    return FS_TRUE;
  }
  if (static_cast<size_t>(FindIndex) == count &&
      !GetAttrValue(SessionRecords.FindDirLine, "compile").empty()) {
    FillEntry(findData, kCompileEntryName, 0, 0);
    ++FindIndex;
    return FS_TRUE;
  }
  return FS_FALSE;
}

int32_t FindClose(FsHandle /*handle*/) { return 0; }

}  // namespace zorvik
