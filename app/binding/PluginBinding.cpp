// SPDX-License-Identifier: GPL-2.0-or-later
#include "binding/PluginBinding.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <vector>

#include "platform/Translation.h"

namespace {

// One slot per export used; the types come from the prototypes of fsplugin.h.
struct EntryPoints {
  // Each slot starts as nullptr, which also stands for "not exported". Missing() relies on this
  // for the optional entries, and UnloadPlugin resets the whole table by assigning a fresh
  // EntryPoints.
  decltype(&::FsInit) Init = nullptr;
  decltype(&::FsVersion) Version = nullptr;
  decltype(&::FsSetup) Setup = nullptr;
  decltype(&::FsConnect) Connect = nullptr;
  decltype(&::FsDisconnect) Disconnect = nullptr;
  decltype(&::FsSendCommand) SendCommand = nullptr;
  decltype(&::FsFindFirst) FindFirst = nullptr;
  decltype(&::FsFindNext) FindNext = nullptr;
  decltype(&::FsFindClose) FindClose = nullptr;
  decltype(&::FsPutFile) PutFile = nullptr;
  decltype(&::FsCompileJava) CompileJava = nullptr;  // optional
  // Optional.
  decltype(&::FsGetFile) GetFile = nullptr;
  decltype(&::FsDeleteFile) DeleteFile = nullptr;
  decltype(&::FsRenMovFile) RenMovFile = nullptr;
};

// The whole state of the binding. library and entry change together: the slots belong to the
// loaded library and are cleared before it is closed. version and error outlive an unload.
struct BindingState {
  void* library = nullptr;
  bool connected = false;
  std::string version;
  std::string error;
  // Kept even when the load fails, so that ConnectPlugin can try the same file again.
  std::string lastPath;  // path of the last load attempt
  EntryPoints entry;
  PluginLogHook onLog;
  PluginProgressHook onProgress;
  PluginLostHook onLost;
  // Set by the window's thread while a call runs on a worker thread.
  std::atomic<bool> abort = false;
  bool disconnecting = false;  // inside DisconnectPlugin: a disconnect report is expected
  PluginReports reports;
};

// A function-local static is built on first use, so callers do not depend on the order in which
// other static objects are initialised.
BindingState& State() {
  static BindingState state;
  return state;
}

// Host procedures handed to FsInit.  Nothing may escape into the plug-in.
int32_t HostProgress(int32_t /*pluginNr*/, const char* source, const char* target, int32_t percent) {
  try {
    BindingState& s = State();
    if (s.onProgress) {
      // Calling the copy matters because assigning to s.onProgress destroys the function object
      // stored there, captures included, while it would still be running.
      PluginProgressHook hook = s.onProgress;  // the hook may replace itself
      hook(source ? source : "", target ? target : "", percent);
    }
  } catch (...) {
  }
  // Answered outside the try block, so an abort request still reaches the plug-in when the hook
  // has thrown.
  return State().abort ? 1 : 0;
}

void HostLog(int32_t /*pluginNr*/, int32_t msgType, const char* text) {
  try {
    BindingState& s = State();
    // Only a disconnect report whose text equals kPluginUnpluggedReport in full counts as
    // unplugged; other disconnect texts leave the flag false.
    const bool unplugged =
        msgType == FS_MSG_DISCONNECT && text && std::strcmp(text, kPluginUnpluggedReport) == 0;
    // The reports are filled in before any hook runs, so a hook can already see this message
    // through CurrentPluginReports, and a throwing hook cannot lose it.
    if (msgType == FS_MSG_DISCONNECT) s.reports.lost = true;
    if (unplugged) s.reports.unplugged = true;
    if (msgType == FS_MSG_DETAILS && text) s.reports.details.emplace_back(text);
    if (s.onLog) {
      PluginLogHook hook = s.onLog;
      hook(text ? text : "");
    }
    // DisconnectPlugin raises disconnecting around its call, which keeps a requested hang-up from
    // being taken for a lost phone. The reports above record the disconnect in both cases.
    if (msgType == FS_MSG_DISCONNECT && !s.disconnecting && s.onLost) {
      PluginLostHook hook = s.onLost;
      hook(unplugged);
    }
  } catch (...) {
  }
}

// Answers FS_TRUE to every request and leaves the caller's text buffer as it was.
FsBool HostRequest(int32_t, int32_t, const char*, const char*, char*, int32_t) { return FS_TRUE; }

// Compile-time check that the host procedures have the interface's shapes.
[[maybe_unused]] constexpr FsProgressProc kProgressShape = &HostProgress;
[[maybe_unused]] constexpr FsLogProc kLogShape = &HostLog;
[[maybe_unused]] constexpr FsRequestProc kRequestShape = &HostRequest;

// Fn is deduced from the slot, so the address is cast to the prototype's own pointer type. A
// missing symbol sets the slot to nullptr and returns false; the caller decides whether that is an
// error.
template <typename Fn>
bool Resolve(void* library, const char* name, Fn& slot) {
  dlerror();
  void* address = dlsym(library, name);
  if (!address) {
    slot = nullptr;
    return false;
  }
  slot = reinterpret_cast<Fn>(address);
  return true;
}

bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }

// Drops codes 0..32 at both ends. The cast to unsigned char is needed for non-ASCII text: where
// char is signed, byte 0xCF is -49 and would be trimmed as if it were a control code.
std::string Trim(const std::string& text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= 32) ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 32) --end;
  return text.substr(begin, end - begin);
}

// A buffer the plug-in fills, kPluginBufferSize bytes, NUL-terminated after
// the call whatever the plug-in wrote.
struct FillBuffer {
  // Zero-filled, so text() is empty when the plug-in writes nothing. The parentheses select the
  // size-and-value constructor; braces would mean a list of elements.
  std::vector<char> bytes = std::vector<char>(kPluginBufferSize, '\0');
  FillBuffer() = default;
  // Starts with text (cut to the buffer), for names the plug-in may change.
  explicit FillBuffer(const std::string& text) {
    // Copies at most 65534 bytes, so the last byte stays zero and the plug-in receives a
    // terminated string.
    std::memcpy(bytes.data(), text.data(), std::min(text.size(), kPluginBufferSize - 1));
  }
  char* data() { return bytes.data(); }
  std::string text() {
    // Overwrites the last byte, which bounds the scan for the terminator on the next line to the
    // buffer.
    bytes.back() = '\0';
    return std::string(bytes.data());
  }
};

// Guard for the calls below: returns true, with the error text set, when there is no library and
// the entry slots must not be called. operation is the name shown in that text.
bool NotLoaded(const char* operation) {
  BindingState& s = State();
  if (s.library) return false;
  s.error = platform::FormatText(platform::Translate("PluginBinding", "Модуль %1 не загружен (%2)"),
                                 {kPluginFileName, operation});
  return true;
}

}  // namespace

std::string ExecutableFolder() {
  std::vector<char> buffer(4096);
  for (;;) {
    // readlink adds no terminator and cuts a long path without an error. A result that fills the
    // buffer may therefore be cut, and the loop retries with twice the size: 4096, then 8192.
    ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return {};
    if (static_cast<std::size_t>(n) < buffer.size()) {
      std::string path(buffer.data(), static_cast<std::size_t>(n));
      std::size_t slash = path.rfind('/');
      if (slash == std::string::npos) return {};
      // Keeps the slash: "/opt/app/tellurin" gives "/opt/app/".
      return path.substr(0, slash + 1);
    }
    buffer.resize(buffer.size() * 2);
  }
}

std::string DefaultPluginPath() {
  std::string folder = ExecutableFolder();
  // A bare name without a slash makes dlopen search the system's library paths instead of one
  // folder.
  if (folder.empty()) return kPluginFileName;
  return folder + kPluginFileName;
}

bool LoadPlugin() { return LoadPlugin(DefaultPluginPath()); }

bool LoadPlugin(const std::string& path) {
  BindingState& s = State();
  // A loaded library wins over the argument: a different path has no effect until UnloadPlugin has
  // been called.
  if (s.library) return true;
  s.lastPath = path;

  dlerror();
  // RTLD_NOW makes unresolved functions fail here rather than in the middle of a later call.
  // RTLD_LOCAL keeps the plug-in's symbols from serving libraries loaded afterwards.
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    // Read before anything else, since a later dl* call may replace the message.
    const char* why = dlerror();
    s.error =
        platform::FormatText(platform::Translate("PluginBinding", "Не удалось загрузить модуль %1: %2"),
                             {path, why ? why : platform::Translate("PluginBinding", "неизвестная ошибка")});
    return false;
  }

  // Filled locally and copied to the state only when complete, so a failed load leaves the binding
  // without half a table.
  EntryPoints e;
  std::string missing;
  auto need = [&](const char* name, auto& slot) {
    // Goes on after a missing export, so the error lists all of them at once, for example "FsInit,
    // FsSetup".
    if (!Resolve(library, name, slot)) missing += missing.empty() ? name : std::string(", ") + name;
  };
  need("FsInit", e.Init);
  need("FsVersion", e.Version);
  need("FsSetup", e.Setup);
  need("FsConnect", e.Connect);
  need("FsDisconnect", e.Disconnect);
  need("FsSendCommand", e.SendCommand);
  need("FsFindFirst", e.FindFirst);
  need("FsFindNext", e.FindNext);
  need("FsFindClose", e.FindClose);
  need("FsPutFile", e.PutFile);
  // The results are ignored for the optional exports; a null slot is reported by Missing() when
  // the operation is used.
  Resolve(library, "FsCompileJava", e.CompileJava);
  Resolve(library, "FsGetFile", e.GetFile);
  Resolve(library, "FsDeleteFile", e.DeleteFile);
  Resolve(library, "FsRenMovFile", e.RenMovFile);
  if (!missing.empty()) {
    dlclose(library);
    s.error = platform::FormatText(platform::Translate("PluginBinding", "В модуле %1 нет функций: %2"),
                                   {path, missing});
    return false;
  }

  // The state is complete before Init runs, because the host procedures handed over may be called
  // from then on.
  s.library = library;
  s.entry = e;
  s.error.clear();
  s.entry.Init(0, &HostProgress, &HostLog, &HostRequest);
  FillBuffer version;
  s.entry.Version(version.data());
  s.version = version.text();
  s.connected = false;
  return true;
}

// Disconnects first, while the entry points are still valid, and clears the pointers before
// dlclose so that none refers to unmapped code.
void UnloadPlugin() {
  BindingState& s = State();
  if (s.connected) DisconnectPlugin();
  if (s.library) {
    void* library = s.library;
    s.library = nullptr;
    s.entry = EntryPoints{};
    dlclose(library);
  }
  s.connected = false;
}

bool ConnectPlugin(int port, int speed, PluginLogHook log, PluginProgressHook progress) {
  return ConnectPlugin(port, speed, std::move(log), std::move(progress), kPluginSetupString);
}

bool ConnectPlugin(int port, int speed, PluginLogHook log, PluginProgressHook progress,
                   const std::string& settings) {
  BindingState& s = State();
  if (!s.library) {
    const std::string path = s.lastPath.empty() ? DefaultPluginPath() : s.lastPath;
    if (!LoadPlugin(path)) return false;
  }
  // A failed connect logs why as its last line; that becomes PluginError().
  std::string lastLine;
  // Temporary hook for the attempt: it remembers the newest line and passes it on to the hook
  // installed before. It refers to the local lastLine, so it must be replaced before this function
  // returns.
  s.onLog = [&lastLine, previous = s.onLog](const std::string& text) {
    lastLine = text;
    if (previous) previous(text);
  };
  s.entry.Setup(0, 0, port, speed, settings.c_str());
  s.connected = s.entry.Connect() != 0;
  // Replaces the temporary hook whether or not the connect succeeded; the new hooks are therefore
  // in place after a failure too.
  s.onLog = std::move(log);
  s.onProgress = std::move(progress);
  if (!s.connected)
    s.error = lastLine.empty() ? platform::Translate("PluginBinding", "Телефон не подключен") : lastLine;
  return s.connected;
}

void DisconnectPlugin() {
  BindingState& s = State();
  // Without a successful connect, or after the library is gone, there is nothing to hang up and
  // the call does nothing.
  if (!s.connected || !s.library) return;
  s.disconnecting = true;
  s.entry.Disconnect("\\");
  s.disconnecting = false;
}

// For "+CSQ: 20\r\nOK\r\n" the closing breaks are dropped, the last remaining break is at index 9,
// the status is "OK" and the reply "+CSQ: 20". Text of a single line is all status with an empty
// reply.
PhoneReply SplitPhoneReply(const std::string& text) {
  std::size_t end = text.size();
  while (end > 0 && IsLineBreak(text[end - 1])) --end;
  std::string body = text.substr(0, end);
  std::size_t brk = body.find_last_of("\r\n");
  if (brk == std::string::npos) return PhoneReply{Trim(body), std::string()};
  return PhoneReply{Trim(body.substr(brk + 1)), Trim(body.substr(0, brk))};
}

PhoneReply SendPhoneCommand(const std::string& command) {
  if (NotLoaded("SendPhoneCommand")) return {};
  FillBuffer reply;
  State().entry.SendCommand(command.c_str(), reply.data());
  return SplitPhoneReply(reply.text());
}

FsHandle PhoneFindFirst(const std::string& path, FsFindData& data) {
  if (NotLoaded("PhoneFindFirst")) return FS_INVALID_HANDLE;
  return State().entry.FindFirst(path.c_str(), &data);
}

bool PhoneFindNext(FsHandle handle, FsFindData& data) {
  if (NotLoaded("PhoneFindNext")) return false;
  return State().entry.FindNext(handle, &data) != 0;
}

int PhoneFindClose(FsHandle handle) {
  if (NotLoaded("PhoneFindClose")) return 0;
  return State().entry.FindClose(handle);
}

namespace {
// Both false gives 0, meaning no flag is set.
int CopyFlags(bool overwrite, bool exact) {
  return (overwrite ? FS_COPYFLAGS_OVERWRITE : 0) | (exact ? FS_COPYFLAGS_EXACT : 0);
}
}  // namespace

int PutPhoneFile(const std::string& localPath, std::string& remoteName, bool overwrite, bool exact) {
  if (NotLoaded("PutPhoneFile")) return FS_FILE_WRITEERROR;
  FillBuffer name(remoteName);
  int result = State().entry.PutFile(localPath.c_str(), name.data(), CopyFlags(overwrite, exact));
  // Taken back whatever the result code is, so the caller's name may change after a failed upload
  // as well.
  remoteName = name.text();
  return result;
}

namespace {
// An optional export the loaded library lacks; sets the error text.
template <class Slot>
bool Missing(Slot slot, const char* exportName) {
  // Checked first so that an unloaded library and a lacking export give different texts. The slots
  // are null in both cases.
  if (NotLoaded(exportName)) return true;
  if (slot) return false;
  BindingState& s = State();
  s.error = platform::FormatText(platform::Translate("PluginBinding", "В модуле %1 нет функции %2"),
                                 {s.lastPath, exportName});
  return true;
}
}  // namespace

int GetPhoneFile(const std::string& remoteName, std::string& localName, bool overwrite, bool exact) {
  // On an unloaded binding the slot is null, so passing it here is harmless; Missing() only
  // compares it.
  if (Missing(State().entry.GetFile, "FsGetFile")) return FS_FILE_READERROR;
  FillBuffer name(localName);
  int result = State().entry.GetFile(remoteName.c_str(), name.data(), CopyFlags(overwrite, exact), nullptr);
  localName = name.text();
  return result;
}

bool DeletePhoneFile(const std::string& remoteName) {
  if (Missing(State().entry.DeleteFile, "FsDeleteFile")) return false;
  return State().entry.DeleteFile(remoteName.c_str()) != 0;
}

int RenamePhoneFile(const std::string& oldName, const std::string& newName, bool move, bool overwrite) {
  if (Missing(State().entry.RenMovFile, "FsRenMovFile")) return FS_FILE_WRITEERROR;
  return State().entry.RenMovFile(oldName.c_str(), newName.c_str(), move ? 1 : 0, overwrite ? 1 : 0, nullptr);
}

// True means only that the export was called. It returns no result, so RebuildJavaRegistry works
// out the outcome from the reports.
bool CompileJavaSuites(bool addHiddenMidlets) {
  BindingState& s = State();
  if (Missing(s.entry.CompileJava, "FsCompileJava")) return false;
  s.entry.CompileJava(addHiddenMidlets ? 1 : 0);
  return true;
}

void* PluginLibrary() { return State().library; }
bool PluginConnected() { return State().connected; }
const std::string& PluginVersion() { return State().version; }
// A reference to the live text: a later failure or a successful load changes it, so copy it to
// keep it.
const std::string& PluginError() { return State().error; }

void SetPluginLogHook(PluginLogHook hook) { State().onLog = std::move(hook); }
void SetPluginProgressHook(PluginProgressHook hook) { State().onProgress = std::move(hook); }
void SetPluginLostHook(PluginLostHook hook) { State().onLost = std::move(hook); }
void SetPluginAbort(bool abort) { State().abort = abort; }
bool PluginAbortRequested() { return State().abort; }
void StartPluginReports() { State().reports = PluginReports{}; }
// Refers to the live reports, which StartPluginReports empties. Take what is needed before
// starting a new collection.
const PluginReports& CurrentPluginReports() { return State().reports; }
