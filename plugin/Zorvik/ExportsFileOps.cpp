// SPDX-License-Identifier: GPL-2.0-or-later
// The C exports of the file operations: each runs its body under the export
// lock and turns a refusal, an exception or a missing text into its failure
// result.
#include "Zorvik/ExportBodies.h"
#include "Zorvik/ExportGuard.h"
#include "Zorvik/FileOps.h"
#include "fsplugin.h"

// Adapts the host's raw C arguments to the file operations. Null pointers are dealt with before a
// std::string is built from them, names the operation may change are wrapped in THostName, and
// on/off arguments become bool. These steps sit inside the lambdas, so a refused call never reads
// its arguments.
#define ZORVIK_EXPORT extern "C" __attribute__((visibility("default")))

ZORVIK_EXPORT int32_t FsGetFile(const char* RemoteName, char* LocalName, int32_t CopyFlags,
                                void* /*RemoteInfo*/) {
  return zorvik::RunExport("FsGetFile", int32_t{FS_FILE_READERROR}, [&]() -> int32_t {
    if (!RemoteName || !LocalName) return FS_FILE_READERROR;
    // Keeps the original text because WriteBack accepts only names no longer than it: "a.mel" can
    // become "a.mmf" in the caller's buffer, a longer name leaves it unchanged.
    zorvik::THostName Local(LocalName);
    return zorvik::GetFile(RemoteName, Local, CopyFlags);
  });
}

ZORVIK_EXPORT int32_t FsPutFile(const char* LocalName, char* RemoteName, int32_t CopyFlags) {
  return zorvik::RunExport("FsPutFile", int32_t{FS_FILE_WRITEERROR}, [&]() -> int32_t {
    if (!LocalName || !RemoteName) return FS_FILE_WRITEERROR;
    zorvik::THostName Remote(RemoteName);
    return zorvik::PutFile(LocalName, Remote, CopyFlags);
  });
}

ZORVIK_EXPORT FsBool FsDeleteFile(const char* RemoteName) {
  return zorvik::RunExport("FsDeleteFile", FS_FALSE, [&]() -> FsBool {
    return RemoteName ? zorvik::DeleteFile(RemoteName) : FS_FALSE;
  });
}

ZORVIK_EXPORT int32_t FsRenMovFile(const char* OldName, const char* NewName, int32_t Move, int32_t OverWrite,
                                   void* /*RemoteInfo*/) {
  return zorvik::RunExport("FsRenMovFile", int32_t{FS_FILE_WRITEERROR}, [&]() -> int32_t {
    // A null name reports not found, while a refusal or exception reports a write error.
    if (!OldName || !NewName) return FS_FILE_NOTFOUND;
    // Only the low byte counts, so 256 means false.
    return zorvik::RenMovFile(OldName, NewName, zorvik::FlagArgument(Move), zorvik::FlagArgument(OverWrite));
  });
}

ZORVIK_EXPORT int32_t FsExecuteFile(FsWindow /*MainWin*/, const char* RemoteName, const char* Verb) {
  return zorvik::RunExport("FsExecuteFile", int32_t{1}, [&]() -> int32_t {
    // A null verb becomes empty, matches no action and yields 1, like a refusal.
    return zorvik::ExecuteFile(RemoteName ? RemoteName : "", Verb ? Verb : "");
  });
}

ZORVIK_EXPORT void FsCompileJava(int32_t AddHiddenMidlets) {
  zorvik::RunExportVoid("FsCompileJava",
                        [&] { zorvik::CompileJava(zorvik::FlagArgument(AddHiddenMidlets)); });
}
