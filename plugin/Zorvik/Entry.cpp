// SPDX-License-Identifier: GPL-2.0-or-later
// The plug-in's globals, the hooks to the host, the connect routine, the
// library's load and unload, and the bodies of the entry points.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "FileMan/FileMan.h"
#include "PortTrace.h"
#include "Zorvik/ExportBodies.h"
#include "Zorvik/ExportGuard.h"
#include "Zorvik/Overwrite.h"
#include "Zorvik/Plugin.h"
#include "Zorvik/QtUi.h"
#include "platform/CodePage.h"
#include "platform/Paths.h"

int32_t PluginNumber = 0;
FsProgressProc ProgressCallback = nullptr;
FsLogProc LogCallback = nullptr;
std::string PluginDir;
bool UseIniFile = true;
bool AllowSetupDialog = true;
const TListing* FindList = nullptr;
int32_t FindIndex = 0;
int32_t FindHandle = 0;

std::string SettingsFilePath() { return platform::ConfigDir() + "Zorvik.ini"; }
std::string ModelFilePath() { return platform::PluginDir() + "Zorvik.xml"; }

void SetPluginDirectory(const std::string& dir) {
  platform::SetPluginDir(dir);
  PluginDir = platform::PluginDir();
}

void HostLog(int32_t kind, const std::string& text) {
  if (LogCallback) LogCallback(PluginNumber, kind, text.c_str());
}

int32_t HostProgress(const std::string& source, const std::string& target, int32_t percent) {
  return ProgressCallback ? ProgressCallback(PluginNumber, source.c_str(), target.c_str(), percent) : 0;
}

void ForwardLogText(const std::string& text) { HostLog(FS_MSG_DETAILS, text); }

namespace {
// The share of the whole operation that FileMan's reports stand for.
struct TProgressShare {
  int From = 0, Span = 100;
  bool Unstoppable = false;
} ProgressShare;
}  // namespace

THostProgressShare::THostProgressShare(int From, int Span, bool Unstoppable)
    : From_(ProgressShare.From), Span_(ProgressShare.Span), Unstoppable_(ProgressShare.Unstoppable) {
  ProgressShare = {From_ + From * Span_ / 100, Span * Span_ / 100, Unstoppable || Unstoppable_};
}

THostProgressShare::~THostProgressShare() { ProgressShare = {From_, Span_, Unstoppable_}; }

int ForwardProgress(const std::string& /*title*/, const std::string& source, const std::string& target,
                    int percent) {
  const int answer = HostProgress(source, target, ProgressShare.From + percent * ProgressShare.Span / 100);
  return ProgressShare.Unstoppable ? 0 : answer;
}

void ForwardConnectEvent(const std::string& text) {
  if (text.compare(0, 7, "CONNECT") == 0)
    HostLog(FS_MSG_CONNECT, "CONNECT \\");
  else if (text.compare(0, 10, "DISCONNECT") == 0)
    HostLog(FS_MSG_DISCONNECT, "DISCONNECT");
}

namespace {

// The library's unload runs as the destructor of a static object of the
// library (at dlclose, or at process exit when the host never unloads it).
// The object is made at the first connect, so that its destructor runs before
// those of every object that the session's port code set up.
struct TUnloadHook {
  ~TUnloadHook() { LibraryUnload(); }
};

void EnsureUnloadHook() {
  static TUnloadHook hook;
  (void)hook;
}

}  // namespace

void ConnectPhone(bool Quiet) {
  SetFileManHooks(ForwardLogText, ForwardProgress, ForwardConnectEvent);
  FMState.DataDir = platform::CacheDir();
  FMState.ShowErrors = !Quiet;
  LoadModelFile(ModelFilePath());
  LoadSettings();
  FMState.SessionOpen = false;
  bool showDialog = FMState.COMPort < 1 || FMState.COMPort > 255;
  for (;;) {
    if (showDialog && !ShowSettingsDialog()) return;
    FMState.COMPort = std::clamp(FMState.COMPort, 1, 255);
    if (FMState.BaudRate < 9600) FMState.BaudRate = 9600;
    if (FMState.BaudRate > 921600) FMState.BaudRate = 115200;
    const uint8_t r = OpenPhoneSession();
    EnsureUnloadHook();
    if (r == 0) {
      SaveSettings();
      zorvik::RestoreAfterConnect();
      return;
    }
    if (Quiet || (r != 1 && r != 2)) return;
    showDialog = true;
  }
}

namespace {
// A session ended because its line was lost: the next call connects again.
bool ReconnectDue = false;
}  // namespace

void DisconnectPhone() {
  HostLog(FS_MSG_DISCONNECT, PhoneUnplugged() ? kUnpluggedEvent : "DISCONNECT");
  ReleaseSession();
  FMState.ModelFile.clear();
  FindList = nullptr;
  ReconnectDue = false;
}

void LoseSession() {
  FMState.PhoneDir.clear();
  DisconnectPhone();
  ReconnectDue = true;
}

bool NoticeLostLine() {
  // The port tells of a hang-up (a phone unplugged or restarted) with no
  // traffic. The session ends without a word to the host: the call connects
  // again at once, and the host hears of the loss only when that fails.
  if (!FMState.Connected || !PortLost()) return false;
  FMState.PhoneDir.clear();
  ReleaseSession();
  FindList = nullptr;
  ReconnectDue = true;
  return true;
}

bool LiveSession(bool Quiet) {
  const bool Noticed = NoticeLostLine();
  if (!FMState.Connected && ReconnectDue) {
    ConnectPhone(Quiet);
    if (!FMState.Connected && Noticed) DisconnectPhone();
    // A quiet try that failed leaves the next call its own, which may tell why.
    ReconnectDue = Quiet && !FMState.Connected;
  }
  return FMState.Connected;
}

void LibraryLoad() {
  UseIniFile = true;
  AllowSetupDialog = true;
  // Any host can ask for a protocol trace for a bug report.
  if (const char* trace = std::getenv("ZORVIK_TRACE"); trace && *trace) porttrace::Open(trace);
}

void LibraryStart() {
  PluginDir = platform::PluginDir();
  zorvik_ui::InstallUi();
  zorvik_ui::InstallTexts(LanguageSetting());
}

void LibraryUnload() {
  // Waits for a call running on another thread; when one does not end (a
  // host that exits with a worker still inside), the state is left alone.
  zorvik::ExportScope scope(10000);
  if (!scope.entered()) return;
  ResetPluginState();  // closes the ports, stops the overlapped port's threads
  FindList = nullptr;
  zorvik_ui::ShutdownUi();
  PluginDir.clear();
}

namespace zorvik {

void RecoverAfterFailure() noexcept {
  FMState.Busy = false;
  FMState.ReplyState = kReplyIdle;
  if (FMState.TransferFile) {
    std::fclose(FMState.TransferFile);
    FMState.TransferFile = nullptr;
  }
}

void CopyOut(const std::string& text, char* buffer, size_t size) {
  if (!buffer || size < 1) return;
  const std::string cut = text.size() < size ? text : platform::Utf8CutToBytes(text, size - 1);
  std::memcpy(buffer, cut.data(), cut.size());
  buffer[cut.size()] = '\0';
}

int32_t Init(int32_t pluginNr, FsProgressProc progress, FsLogProc log, FsRequestProc /*request*/) {
  PluginNumber = pluginNr;
  ProgressCallback = progress;
  LogCallback = log;
  // A host that initialises again while a session is open: close its port
  // instead of forgetting it.
  if (FMState.SessionOpen || FMState.Connected) ClosePhoneSession();
  FindList = nullptr;
  FMState.Connected = false;
  FMState.SessionOpen = false;
  return 0;
}

uint8_t Setup(int32_t useIniFile, int32_t allowDialog, int32_t port, int32_t baud, const char* settings) {
  FMState.COMPort = std::clamp(port, 1, 255);
  FMState.BaudRate = std::clamp(baud, 115200, 921600);
  ApplySettingsString(settings ? settings : "");
  UseIniFile = FlagArgument(useIniFile);
  AllowSetupDialog = FlagArgument(allowDialog);
  SaveSettings();
  if (FMState.SessionOpen && FMState.Connected) {
    ClosePhoneSession();
    FindList = nullptr;
    ConnectPhone();
  }
  return 0;
}

uint8_t Connect() {
  if (FMState.Connected) return 1;
  ConnectPhone();
  return FMState.Connected ? 1 : 0;
}

FsBool Disconnect(const char* /*root*/) {
  DisconnectPhone();
  return FS_TRUE;
}

void Version(char* buffer) { CopyOut("Zorvik v" PROJECT_VERSION_TEXT " by Zemby", buffer, SIZE_MAX); }

void GetDefRootName(char* buffer, int32_t size) {
  if (size > 0) CopyOut("SGH Phone", buffer, static_cast<size_t>(size));
}

uint8_t IsBusy() { return FMState.Busy ? 1 : 0; }

void SendCommand(const char* command, char* reply) {
  // The command's own reply tells of a phone still away; no box for it.
  LiveSession(true);
  std::string status, body;
  ExecCommand(command ? command : "", status, body);
  FMState.Reply = body + "\r\n" + status + "\r\n";
  CopyOut(FMState.Reply, reply, kMaxReplyBytes);
}

}  // namespace zorvik
