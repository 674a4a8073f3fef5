// SPDX-License-Identifier: GPL-2.0-or-later
// The state records, the hooks to the host and the busy flag.
#include "FileMan/State.h"

#include "Comm32.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"

// Holds the state that the plug-in's parts share and passes text, connect events and progress on
// to the host. Parts write to FMState and SessionRecords directly, while LogText, LogConnectEvent
// and ReportProgress go through hooks that SetFileManHooks replaces together. A hook left null
// turns its report into a no-op.
TFileManState FMState;
int PortHandle = -1;
TSessionRecords SessionRecords;

namespace {
TLogTextHook LogTextHook = nullptr;
TProgressHook ProgressHook = nullptr;
TConnectEventHook ConnectEventHook = nullptr;
}  // namespace

// Defined here because destroying the unique_ptr CommPort needs the complete TCommPort, which
// State.h only declares forward.
TFileManState::TFileManState() = default;
TFileManState::~TFileManState() = default;

int TListing::IndexOf(std::string_view Name) const {
  for (size_t i = 0; i < Items.size(); ++i)
    if (Items[i].Name == Name) return static_cast<int>(i);
  return -1;
}

void TListing::Add(std::string Name, int32_t Value) { Items.push_back({std::move(Name), Value}); }

void TListing::Delete(int Index) {
  // Out-of-range indexes are ignored, so the -1 of a failed IndexOf can be passed straight in.
  if (Index >= 0 && static_cast<size_t>(Index) < Items.size()) Items.erase(Items.begin() + Index);
}

void SetFileManHooks(TLogTextHook OnLogText, TProgressHook OnProgress, TConnectEventHook OnConnectEvent) {
  LogTextHook = OnLogText;
  ProgressHook = OnProgress;
  ConnectEventHook = OnConnectEvent;
}

void LogText(const std::string& Text) {
  if (LogTextHook) LogTextHook(Text);
}

void LogConnectEvent(const std::string& Text) {
  if (ConnectEventHook) ConnectEventHook(Text);
}

int ReportProgress(const std::string& Title, const std::string& Source, const std::string& Target,
                   int Percent) {
  // Without a hook the answer is 0, which transfers read as "go on"; 1 asks them to stop.
  return ProgressHook ? ProgressHook(Title, Source, Target, Percent) : 0;
}

void SetBusy() { FMState.Busy = true; }
void ClearBusy() { FMState.Busy = false; }

void ShowFileManError(const std::string& Text) {
  platform::ShowMessageBox("Zorvik", Text, platform::MB_ICONERROR);
}

std::string WorkFileStem() {
  std::string Dir = FMState.DataDir.empty() ? platform::CacheDir() : FMState.DataDir;
  if (!Dir.empty() && Dir.back() != '/') Dir += '/';
  return Dir + "temp";
}
