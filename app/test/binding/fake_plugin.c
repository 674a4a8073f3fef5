// SPDX-License-Identifier: GPL-2.0-or-later
/* A stand-in library for the binding's failure paths only: it lacks
 * FsCompileJava (and, built with FAKE_INIT_ONLY, every export but FsInit and
 * FsVersion).  What a real plug-in does is tested against zorvik.so. */
#include <string.h>

#include "fsplugin.h"

static FsLogProc log_proc;

int32_t FsInit(int32_t PluginNr, FsProgressProc Progress, FsLogProc Log, FsRequestProc Request) {
  (void)PluginNr;
  (void)Progress;
  (void)Request;
  log_proc = Log;
  return 0;
}

void FsVersion(char *Version) { strcpy(Version, "fake plug-in 0"); }

#ifndef FAKE_INIT_ONLY
uint8_t FsSetup(int32_t UseIniFile, int32_t AllowDialog, int32_t Port, int32_t Baud,
                const char *Settings) {
  (void)UseIniFile;
  (void)AllowDialog;
  (void)Port;
  (void)Baud;
  (void)Settings;
  return 0;
}

uint8_t FsConnect(void) {
  log_proc(0, FS_MSG_CONNECT, "CONNECT \\");
  return 1;
}

FsBool FsDisconnect(const char *DisconnectRoot) {
  (void)DisconnectRoot;
  return FS_TRUE;
}

void FsSendCommand(const char *Command, char *Reply) {
  (void)Command;
  strcpy(Reply, "\r\nERROR\r\n");
}

FsHandle FsFindFirst(const char *Path, FsFindData *FindData) {
  (void)Path;
  (void)FindData;
  return FS_INVALID_HANDLE;
}

FsBool FsFindNext(FsHandle Hdl, FsFindData *FindData) {
  (void)Hdl;
  (void)FindData;
  return FS_FALSE;
}

int32_t FsFindClose(FsHandle Hdl) {
  (void)Hdl;
  return 0;
}

int32_t FsPutFile(const char *LocalName, char *RemoteName, int32_t CopyFlags) {
  (void)LocalName;
  (void)RemoteName;
  (void)CopyFlags;
  return FS_FILE_WRITEERROR;
}
#endif
