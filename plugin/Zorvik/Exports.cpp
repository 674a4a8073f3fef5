// SPDX-License-Identifier: GPL-2.0-or-later
// The C exports of the entry points and the enumeration: each runs its body
// under the export lock and turns a refusal or an exception into its failure
// result. The file operations' exports are in ExportsFileOps.cpp.
#include <cstring>

#include "Zorvik/ExportBodies.h"
#include "Zorvik/ExportGuard.h"
#include "Zorvik/Plugin.h"
#include "fsplugin.h"

#define ZORVIK_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Library load: the switches' load values only; the rest of the start-up runs
// at the first export call. The unload is the destructor of a static object
// that the first connect makes (Entry.cpp).
__attribute__((constructor)) void ZorvikLoaded() {
  try {
    LibraryLoad();
  } catch (...) {
  }
}

void ZeroRecord(FsFindData* fd) {
  if (fd) std::memset(fd, 0, sizeof *fd);
}

}  // namespace

ZORVIK_EXPORT int32_t FsInit(int32_t PluginNr, FsProgressProc Progress, FsLogProc Log,
                             FsRequestProc Request) {
  return zorvik::RunExport("FsInit", int32_t{0},
                           [&] { return zorvik::Init(PluginNr, Progress, Log, Request); });
}

ZORVIK_EXPORT uint8_t FsSetup(int32_t UseIniFile, int32_t AllowDialog, int32_t Port, int32_t Baud,
                              const char* Settings) {
  return zorvik::RunExport("FsSetup", uint8_t{0},
                           [&] { return zorvik::Setup(UseIniFile, AllowDialog, Port, Baud, Settings); });
}

ZORVIK_EXPORT uint8_t FsConnect(void) {
  return zorvik::RunExport("FsConnect", uint8_t{0}, [] { return zorvik::Connect(); });
}

ZORVIK_EXPORT FsBool FsDisconnect(const char* DisconnectRoot) {
  return zorvik::RunExport("FsDisconnect", FS_FALSE, [&] { return zorvik::Disconnect(DisconnectRoot); });
}

ZORVIK_EXPORT void FsVersion(char* Version) {
  zorvik::RunStateless("FsVersion", [&] { zorvik::Version(Version); });
}

ZORVIK_EXPORT void FsGetDefRootName(char* DefRootName, int32_t MaxLen) {
  zorvik::RunStateless("FsGetDefRootName", [&] { zorvik::GetDefRootName(DefRootName, MaxLen); });
}

// Answers at once from any thread, also while another call holds the lock.
ZORVIK_EXPORT uint8_t FsIsBusy(void) {
  uint8_t busy = 0;
  zorvik::RunStateless("FsIsBusy", [&] { busy = zorvik::IsBusy(); });
  return busy;
}

ZORVIK_EXPORT void FsSendCommand(const char* Command, char* Reply) {
  zorvik::RunExportVoid(
      "FsSendCommand", [&] { zorvik::SendCommand(Command, Reply); },
      [&] { zorvik::CopyOut("\r\nERROR\r\n", Reply, zorvik::kMaxReplyBytes); });
}

ZORVIK_EXPORT FsHandle FsFindFirst(const char* Path, FsFindData* FindData) {
  return zorvik::RunExport(
      "FsFindFirst", FS_INVALID_HANDLE, [&] { return zorvik::FindFirst(Path, FindData); },
      [&] { ZeroRecord(FindData); });
}

ZORVIK_EXPORT FsBool FsFindNext(FsHandle Hdl, FsFindData* FindData) {
  return zorvik::RunExport(
      "FsFindNext", FS_FALSE, [&] { return zorvik::FindNext(Hdl, FindData); }, [&] { ZeroRecord(FindData); });
}

ZORVIK_EXPORT int32_t FsFindClose(FsHandle Hdl) {
  return zorvik::RunExport("FsFindClose", int32_t{0}, [&] { return zorvik::FindClose(Hdl); });
}
