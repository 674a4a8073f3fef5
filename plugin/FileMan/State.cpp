// The state records, their reset, the hooks to the host and the busy flag.
#include "FileMan/State.h"

#include <memory>

#include "Comm32.h"
#include "FileMan/Session.h"
#include "comKit.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"

TFileManState FMState;
int PortHandle = -1;
TSessionRecords SessionRecords;

namespace {
TLogTextHook LogTextHook = nullptr;
TProgressHook ProgressHook = nullptr;
TConnectEventHook ConnectEventHook = nullptr;
}  // namespace

// Defined here rather than in the header, which only forward-declares TCommPort: the unique_ptr
// member needs the full type to delete the port.
TFileManState::TFileManState() = default;
TFileManState::~TFileManState() = default;

void ResetPluginState() {
  // Must run while FMState still holds the port and the session flag, since both are read to close
  // them. TransferFile is a plain pointer that the record's destructor does not close, so it is
  // closed by hand next.
  ReleaseSession();
  if (FMState.TransferFile) std::fclose(FMState.TransferFile);
  CloseAllPorts();
  PortHandle = -1;
  // A fresh record: every field gets its value at load, none is forgotten.
  std::destroy_at(&FMState);
  // The type forbids assignment, so a new record is built in the same storage.
  std::construct_at(&FMState);
  SessionRecords = TSessionRecords();
  SetFileManHooks(nullptr, nullptr, nullptr);
}

int TListing::IndexOf(std::string_view Name) const {
  for (size_t i = 0; i < Items.size(); ++i)
    if (Items[i].Name == Name) return static_cast<int>(i);
  return -1;
}

void TListing::Add(std::string Name, int32_t Value) { Items.push_back({std::move(Name), Value}); }

void TListing::Delete(int Index) {
  // An index out of range is ignored, so the -1 of a failed IndexOf may be passed in directly.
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
  return ProgressHook ? ProgressHook(Title, Source, Target, Percent) : 0;
}

// A plain flag, not a counter: an inner ClearBusy also ends the busy state of an outer caller.
// Code that may run nested has to remember whether it was the one to set it.
void SetBusy() { FMState.Busy = true; }
void ClearBusy() { FMState.Busy = false; }

void ShowFileManError(const std::string& Text) {
  platform::ShowMessageBox("Zorvik", Text, platform::MB_ICONERROR);
}

std::string WorkFileStem() {
  std::string Dir = FMState.DataDir.empty() ? platform::CacheDir() : FMState.DataDir;
  // Both "/data" and "/data/" give "/data/temp".
  if (!Dir.empty() && Dir.back() != '/') Dir += '/';
  return Dir + "temp";
}
