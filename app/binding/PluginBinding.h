// SPDX-License-Identifier: GPL-2.0-or-later
// Tellurin's binding of the phone plug-in zorvik.so.
//
// One binding per process, used from one thread at a time (a window may run a
// long call on a worker thread while it waits; only the abort flag is set
// from another thread meanwhile).  The library is
// loaded at run time, every export is resolved by its exact name, and the
// plug-in's progress and log callbacks are forwarded to replaceable hooks.
// No Qt here: a command-line host shares this unit.
#ifndef TELLURIN_PLUGIN_BINDING_H
#define TELLURIN_PLUGIN_BINDING_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "fsplugin.h"

// The library file Tellurin loads from its own executable's folder.
inline constexpr const char* kPluginFileName = "zorvik.so";

// Size of every buffer the plug-in fills (reply, version, changed names).
inline constexpr std::size_t kPluginBufferSize = 65535;

// The settings string handed to FsSetup by ConnectPlugin.
inline constexpr const char* kPluginSetupString =
    "PIMS=0,AutoBmpAni=1,AutoAniBmp=1,AutoMmfMel=1,AutoMelMmf=1,NewFMMode=1";

// Hooks the window (or a command-line host) installs.
using PluginLogHook = std::function<void(const std::string& text)>;
using PluginProgressHook =
    std::function<void(const std::string& source, const std::string& target, int percent)>;

// Folder of the running executable (from /proc/self/exe), ending in "/";
// empty when it cannot be determined.
std::string ExecutableFolder();

// ExecutableFolder() + kPluginFileName.
std::string DefaultPluginPath();

// Loads the library, resolves every export, calls FsInit and FsVersion.
// Returns true when loaded (also when it was loaded already).  On failure
// nothing stays loaded and PluginError() names the cause (missing file,
// missing export ...).  The overload without a path loads DefaultPluginPath().
bool LoadPlugin();
bool LoadPlugin(const std::string& path);

// Disconnects when the last connect succeeded, frees the library and clears
// PluginConnected.  Safe to call when nothing is loaded.
void UnloadPlugin();

// Loads the library when needed (from the path of the last LoadPlugin call,
// else DefaultPluginPath()), calls FsSetup(0, 0, port, speed,
// kPluginSetupString) and FsConnect, then stores the two hooks (after the
// connect, so reports made during the first connect are dropped).  Returns
// PluginConnected(); after a failure PluginError() is the plug-in's last log
// line of the attempt (the failure and its cause).
bool ConnectPlugin(int port, int speed, PluginLogHook log, PluginProgressHook progress);
// The same with another settings string (the command-line host chooses the
// port mode).
bool ConnectPlugin(int port, int speed, PluginLogHook log, PluginProgressHook progress,
                   const std::string& settings);

// FsDisconnect("\\") when PluginConnected(); the flag keeps its value.
void DisconnectPlugin();

// Result of SendPhoneCommand: the final line ("OK", "ERROR", "TIMEOUT" ...)
// and the reply text before it, both trimmed of codes 0..32 at both ends.
struct PhoneReply {
  std::string status;
  std::string reply;
};

// Sends one AT command through FsSendCommand and splits the returned text.
// Without a loaded library the status is empty and PluginError() says why.
PhoneReply SendPhoneCommand(const std::string& command);

// Splits a text in FsSendCommand's form (body, line break, status, line
// break) as SendPhoneCommand does.
PhoneReply SplitPhoneReply(const std::string& text);

// Listing of a phone folder; arguments are passed through unchanged.
// Without a loaded library PhoneFindFirst returns FS_INVALID_HANDLE and
// PhoneFindNext false.
FsHandle PhoneFindFirst(const std::string& path, FsFindData& data);
bool PhoneFindNext(FsHandle handle, FsFindData& data);
int PhoneFindClose(FsHandle handle);

// Uploads a local file.  remoteName is replaced by the name the plug-in
// reports back.  Returns FsPutFile's result code (FS_FILE_*); without a
// loaded library FS_FILE_WRITEERROR.
// exact: FS_COPYFLAGS_EXACT, the phone name as it stands and the bytes unconverted.
int PutPhoneFile(const std::string& localPath, std::string& remoteName, bool overwrite, bool exact = false);

// File operations through the optional exports
// FsGetFile, FsDeleteFile and FsRenMovFile.  Without the export (or a loaded
// library) they fail with FS_FILE_READERROR, false and FS_FILE_WRITEERROR and
// PluginError() says why.  localName is replaced by the name the plug-in
// reports it wrote.
int GetPhoneFile(const std::string& remoteName, std::string& localName, bool overwrite, bool exact = false);
bool DeletePhoneFile(const std::string& remoteName);
int RenamePhoneFile(const std::string& oldName, const std::string& newName, bool move, bool overwrite);

// Calls FsCompileJava when the plug-in has it and returns true; false when
// it lacks that export or nothing is loaded.
bool CompileJavaSuites(bool addHiddenMidlets);

// Binding state.
void* PluginLibrary();               // the dlopen handle, nullptr when not loaded
bool PluginConnected();              // result of the last FsConnect
const std::string& PluginVersion();  // FsVersion's text at load; empty before
const std::string& PluginError();    // clear text of the last failure; empty when none

// Replace the forwarding hooks at any time (ConnectPlugin also sets them).
// An empty hook drops the reports.
void SetPluginLogHook(PluginLogHook hook);
void SetPluginProgressHook(PluginProgressHook hook);

// The text of the plug-in's disconnect report when the cable was pulled (the
// port's device went), rather than the phone hanging up.
inline constexpr const char* kPluginUnpluggedReport = "DISCONNECT UNPLUGGED";

// Called when the plug-in reports the phone gone (its disconnect log kind)
// outside a DisconnectPlugin or UnloadPlugin of this binding: a phone lost in
// the middle of a call; unplugged when the cable was pulled.  The log hook
// still gets the report's text.
using PluginLostHook = std::function<void(bool unplugged)>;
void SetPluginLostHook(PluginLostHook hook);

// While set, the progress callback answers "abort" (1) to every report, so
// the plug-in stops the running transfer; cleared by the caller before the
// next one.
void SetPluginAbort(bool abort);
bool PluginAbortRequested();

// What the plug-in reported through its log callback since the last
// StartPluginReports: whether it reported the phone gone (in any call,
// disconnects asked for included), whether as unplugged, and its detail
// lines, in order.
struct PluginReports {
  bool lost = false;
  bool unplugged = false;
  std::vector<std::string> details;
};
void StartPluginReports();
const PluginReports& CurrentPluginReports();

#endif
