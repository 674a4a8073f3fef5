// SPDX-License-Identifier: GPL-2.0-or-later
// The plug-in's own globals, the hook procedures that forward FileMan's events
// to the host, the connect routine and the settings operations.
//
// Everything here runs with the export lock held (see ExportGuard.h): code of the
// plug-in that calls one of these never calls an exported Fs* function itself
// (an export called from inside the plug-in is refused as a re-entry); it calls
// the internal bodies declared below (DisconnectPhone, ...).
#pragma once

#include <cstdint>
#include <string>

#include "fsplugin.h"

struct TListing;  // FileMan: a listing, names with a 32-bit value each

// ---- The plug-in's globals --------------------------------------------------
extern int32_t PluginNumber;             // given to FsInit, first argument of every callback
extern FsProgressProc ProgressCallback;  // from FsInit; null before
extern FsLogProc LogCallback;            // from FsInit; null before
extern std::string PluginDir;            // folder of zorvik.so, ending in "/"
extern bool UseIniFile;                  // "Zorvik.ini" is read and written; true at load
extern bool AllowSetupDialog;            // the settings dialog may be shown; true at load

// The enumeration cursor. FindList belongs to the listing cache and is never
// freed through it; it is reset to null whenever the session is closed.
extern const TListing* FindList;
extern int32_t FindIndex;
extern int32_t FindHandle;

// The names of the plug-in's files.
std::string SettingsFilePath();  // "Zorvik.ini": PluginDir, or the per-user config folder
std::string ModelFilePath();     // PluginDir + "Zorvik.xml"

// Sets PluginDir (and the platform layer's notion of it). Called at load from
// the library's own file; tests call it with a folder of their own.
void SetPluginDirectory(const std::string& dir);

// ---- Host callbacks, guarded ------------------------------------------------
// Call the host's callbacks when they are set; never throw.
void HostLog(int32_t kind, const std::string& text);
int32_t HostProgress(const std::string& source, const std::string& target, int32_t percent);

// ---- Hook procedures installed with SetFileManHooks ------------------------
void ForwardLogText(const std::string& text);
int ForwardProgress(const std::string& title, const std::string& source, const std::string& target,
                    int percent);
void ForwardConnectEvent(const std::string& text);

// While one lives, FileMan's progress reports reach the host as the share
// From .. From + Span of the whole operation; with Unstoppable the host's
// answer (abort) is not heeded. The previous share comes back with its end.
class THostProgressShare {
 public:
  THostProgressShare(int From, int Span, bool Unstoppable = false);
  ~THostProgressShare();
  THostProgressShare(const THostProgressShare&) = delete;
  THostProgressShare& operator=(const THostProgressShare&) = delete;

 private:
  int From_, Span_;
  bool Unstoppable_;
};

// ---- Connect routine and internal bodies of exports -------------------------
// Loads "Zorvik.xml" and the settings, connects, offers the settings dialog
// again after a port or silence failure. The outcome is FMState.Connected.
// Quiet: no error box and no dialog, the caller tells of a failure.
void ConnectPhone(bool Quiet = false);
// The body of FsDisconnect: log kind 2 "DISCONNECT", release the session, drop
// the model description and the enumeration cursor. Use this (not FsDisconnect)
// from inside the plug-in, e.g. after a transfer reported "DISCONNECT".
void DisconnectPhone();
// A session whose line was lost (a transfer or listing said "DISCONNECT"):
// ended as DisconnectPhone does, and the next call connects again.
void LoseSession();
// Ends, without logging, a session whose port has hung up since the last
// call (a phone unplugged or restarted); the next LiveSession connects
// again. True when it did.
bool NoticeLostLine();
// The session for a call that needs the phone: a line lost since the last
// call is noticed, and a lost session is connected again (with the
// connect's error box when the phone is not there, unless Quiet; the host
// is then told of the loss). A host's own disconnect is left as it is.
// True when a session is there.
bool LiveSession(bool Quiet = false);

// ---- Settings (Zorvik.ini, section "FileManager") ---------------------------
void LoadSettings();        // nothing unless UseIniFile
void SaveSettings();        // nothing unless UseIniFile
bool ShowSettingsDialog();  // false at once when !AllowSetupDialog; true on OK
// The language the user chose for the plug-in's texts (key "Language": "en",
// "ru"); empty to follow the host, and the desktop. Read whatever UseIniFile
// says: a host that keeps the port settings itself has no say in it.
std::string LanguageSetting();

// Parses FsSetup's settings string ("PIMS=0,AutoBmpAni=1,...") into FMState.
void ApplySettingsString(const std::string& settings);

// ---- Library load and unload ------------------------------------------------
// At load (the module's constructor): the switches get their load values.
// Nothing else: the other units' static objects may not be constructed yet.
void LibraryLoad();
// Once, at the first export call: PluginDir from the library's own file, the
// UI unit's message-box handler and toolkit pump (no window, no Qt object yet).
void LibraryStart();
// The unload (a static object's destructor, made by the first connect):
// release the session, stop every thread, free the lists.
void LibraryUnload();
