// SPDX-License-Identifier: GPL-2.0-or-later
/* The file-system plug-in interface of zorvik.so: types, constants and the
 * seventeen exports. Plain C so that any host, in C or C++, can include it. */
#ifndef ZORVIK_FSPLUGIN_H
#define ZORVIK_FSPLUGIN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t FsBool;            /* 32-bit BOOL: true is -1, false is 0 */
typedef void *FsHandle;            /* search handle, pointer-sized */
typedef void *FsWindow;            /* owner window, pointer-sized, never examined */

#define FS_TRUE ((FsBool)-1)
#define FS_FALSE ((FsBool)0)
#define FS_INVALID_HANDLE ((FsHandle)(intptr_t)-1)
#define FS_MAX_PATH 260

/* 100 ns intervals since 1601-01-01 UTC, low word first. */
typedef struct FsFileTime {
  uint32_t dwLowDateTime;
  uint32_t dwHighDateTime;
} FsFileTime;

/* Laid out as WIN32_FIND_DATAA: 320 bytes. */
typedef struct FsFindData {
  uint32_t dwFileAttributes;
  FsFileTime ftCreationTime;
  FsFileTime ftLastAccessTime;
  FsFileTime ftLastWriteTime;
  uint32_t nFileSizeHigh;
  uint32_t nFileSizeLow;
  uint32_t dwReserved0;
  uint32_t dwReserved1;
  char cFileName[FS_MAX_PATH];
  char cAlternateFileName[14];
  uint8_t padding[2];
} FsFindData;

#define FS_ATTR_READONLY 0x01u
#define FS_ATTR_DIRECTORY 0x10u
#define FS_ATTR_NORMAL 0x80u

/* File result codes. */
enum {
  FS_FILE_OK = 0,
  FS_FILE_EXISTS = 1,
  FS_FILE_NOTFOUND = 2,
  FS_FILE_READERROR = 3,
  FS_FILE_WRITEERROR = 4,
  FS_FILE_USERABORT = 5
};

/* Copy flags of FsGetFile/FsPutFile. */
#define FS_COPYFLAGS_OVERWRITE 1
/* Zorvik's own flag, never set by file-manager hosts: the phone name is taken
 * as it stands and the file moves byte for byte (no name fitting, suite
 * ending, numbered melody name or conversion), as a backup and its restore
 * need. A name the phone's commands cannot carry (a double quote or a line
 * break) is refused with FS_FILE_WRITEERROR. */
#define FS_COPYFLAGS_EXACT 0x100

/* Message kinds of the log callback. */
enum { FS_MSG_CONNECT = 1, FS_MSG_DISCONNECT = 2, FS_MSG_DETAILS = 3 };

typedef int32_t (*FsProgressProc)(int32_t PluginNr, const char *SourceName,
                                  const char *TargetName, int32_t PercentDone);
typedef void (*FsLogProc)(int32_t PluginNr, int32_t MsgType, const char *LogString);
typedef FsBool (*FsRequestProc)(int32_t PluginNr, int32_t RequestType, const char *CustomTitle,
                                const char *CustomText, char *ReturnedText, int32_t MaxLen);

/* Results declared as uint8_t are one-byte booleans (0 or 1).  Flag arguments
 * declared as int32_t that carry a boolean are judged by their low byte. */
int32_t FsInit(int32_t PluginNr, FsProgressProc Progress, FsLogProc Log, FsRequestProc Request);
FsHandle FsFindFirst(const char *Path, FsFindData *FindData);
FsBool FsFindNext(FsHandle Hdl, FsFindData *FindData);
int32_t FsFindClose(FsHandle Hdl);
int32_t FsGetFile(const char *RemoteName, char *LocalName, int32_t CopyFlags, void *RemoteInfo);
int32_t FsPutFile(const char *LocalName, char *RemoteName, int32_t CopyFlags);
FsBool FsDeleteFile(const char *RemoteName);
int32_t FsRenMovFile(const char *OldName, const char *NewName, int32_t Move, int32_t OverWrite,
                     void *RemoteInfo);
FsBool FsDisconnect(const char *DisconnectRoot);
void FsGetDefRootName(char *DefRootName, int32_t MaxLen);
int32_t FsExecuteFile(FsWindow MainWin, const char *RemoteName, const char *Verb);
uint8_t FsSetup(int32_t UseIniFile, int32_t AllowDialog, int32_t Port, int32_t Baud,
                const char *Settings);
uint8_t FsConnect(void);
void FsSendCommand(const char *Command, char *Reply);
void FsVersion(char *Version);
uint8_t FsIsBusy(void);
void FsCompileJava(int32_t AddHiddenMidlets);

#ifdef __cplusplus
}
#endif

#endif
