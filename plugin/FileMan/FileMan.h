// FileMan: the plug-in's state record, the phone session, the AT command
// exchange in both port modes, the model description file, listings and
// phone paths, and the file transfer commands.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TCommPort;

// One entry of a string list: a text with one 32-bit value.
struct TListEntry {
  std::string Name;
  int32_t Value = 0;
};

// A string list with a 32-bit value per item, in insertion order.
struct TListing {
  std::vector<TListEntry> Items;

  // Index of the first item named Name (exact), -1 when there is none.
  int IndexOf(std::string_view Name) const;
  void Add(std::string Name, int32_t Value);
  void Delete(int Index);
  bool Empty() const { return Items.empty(); }
  size_t Count() const { return Items.size(); }
};

// Which reply the collector awaits.
enum : uint8_t {
  kReplyIdle = 0,
  kReplyListing = 3,
  kReplyRead = 5,
  kReplyWrite = 6,
  kReplyCommand = 10,
};

struct TFileManState {
  TFileManState();
  ~TFileManState();
  TFileManState(const TFileManState&) = delete;
  TFileManState& operator=(const TFileManState&) = delete;

  bool SessionOpen = false;
  int32_t COMPort = 0;
  int32_t BaudRate = 0;
  std::string CurrentPath;
  TListing ModelDirs;  // virtual folder name -> index of its line in ModelFile
  std::string ModelName;
  // Folder path -> its listing; a null listing marks a listing that was
  // interrupted and must be asked for again.
  std::map<std::string, std::unique_ptr<TListing>> ListingCache;
  std::FILE* TransferFile = nullptr;
  int32_t TransferDone = 0;
  uint32_t TransferSize = 0;
  // Read without the call lock by FsIsBusy from any thread.
  std::atomic<bool> Busy{false};
  std::string DirLine;
  bool PIMS = false;
  int32_t Progress = 0;
  std::string PhoneDir;
  TListing* Listing = nullptr;  // not owned: one of ListingCache's listings
  bool AutoBmpAni = false;
  bool AutoAniBmp = false;
  bool AutoMmfMel = false;
  bool AutoMelMmf = false;
  std::string ProgressSource;
  std::string ProgressTarget;
  bool ShowErrors = false;
  uint8_t ReplyState = kReplyIdle;
  std::string Reply;
  int32_t ReplyPos = 0;
  std::vector<char> UploadBuffer;
  int64_t LastActivity = 0;  // platform::MonotonicMs() at the last sign of life
  int32_t ReplyTimeout = 5;  // seconds
  std::vector<std::string> ModelFile;
  std::unique_ptr<TCommPort> CommPort;
  bool Connected = false;
  bool Aborted = false;
  std::string DataDir;
  bool NewFMMode = true;
  bool AddHiddenMidlets = false;
};

extern TFileManState FMState;
extern int PortHandle;  // blocking port, -1 while closed

// What the transfers, the suite registry and the entry points' enumeration
// keep between calls, beside the fields of FMState.
struct TDownloadRecord {
  std::string Command;  // its echo is not a reply
  std::string TempName;
  bool HeaderTaken = false;
  bool WriteFailed = false;
};
struct TUploadName {
  std::string Name;          // the entry name on the phone
  bool NameWasFree = false;  // the folder's listing did not hold it before
};
// An upload that the host stopped half-way: the phone still takes what it
// receives as that file's data until it drops the upload.
struct TAbandonedUpload : TUploadName {
  bool Pending = false;
  int64_t GiveUpAt = 0;  // by then the phone has dropped it, whatever it said
};
struct TUploadRecord {
  std::string Command;  // its echo is not a reply
  TUploadName Current;
  TAbandonedUpload Abandoned;
};
struct TSessionRecords {
  TDownloadRecord Download;
  TUploadRecord Upload;
  // The entries of a registry that was erased from a folder (the key) while
  // its replacement never reached the phone; the next rebuild of that folder,
  // finding no registry there, starts from them instead of losing them.
  std::map<std::string, std::vector<std::string>> UnwrittenEntries;
  // The folder and description line of the running enumeration.
  std::string FindPath = "/";
  std::string FindDirLine;
};
extern TSessionRecords SessionRecords;

// Back to the state at load: the session and every port closed, FMState and
// SessionRecords as constructed, no hooks. The unload and the tests start
// from here.
void ResetPluginState();

// ---- hooks to the host -------------------------------------------------
using TLogTextHook = void (*)(const std::string& Text);
using TProgressHook = int (*)(const std::string& Title, const std::string& Source,
                              const std::string& Target, int Percent);
using TConnectEventHook = void (*)(const std::string& Text);

void SetFileManHooks(TLogTextHook OnLogText, TProgressHook OnProgress,
                     TConnectEventHook OnConnectEvent);
void LogText(const std::string& Text);
void LogConnectEvent(const std::string& Text);
int ReportProgress(const std::string& Title, const std::string& Source,
                   const std::string& Target, int Percent);
void SetBusy();
void ClearBusy();

// Shows an error box titled with the application caption.
void ShowFileManError(const std::string& Text);

// ---- command exchange --------------------------------------------------
// Blocking mode: the longest silence before a reply line, counted per line.
inline constexpr int kLineTimeoutMs = 5000;
// Sends Command + CR LF and splits the reply into its last line (Status) and
// the text before it (Body). Status is "OK", the phone's error line,
// "TIMEOUT" after silence or "DISCONNECT" when the phone hung up.
void ExecCommand(const std::string& Command, std::string& Status, std::string& Body);
// Text + CR LF in either mode.
void SendLine(const std::string& Text);
// Opens an exchange: discards every byte that arrived before (a late reply
// to an earlier command, an echo, noise), so that what follows is the reply
// to Command, then sends Command + CR LF. In the overlapped mode the calling
// thread becomes the one that receives the reply.
void SendCommand(const std::string& Command);
// LastActivity := now.
void MarkActivity();
// More than ReplyTimeout seconds since LastActivity.
bool ReplyTimedOut();
// True for a final line that ends an exchange as failed.
bool IsErrorStatusLine(std::string_view Line);
// Splits a collected reply into Status and Body (echo removal included).
void SplitReply(std::string Reply, const std::string& Command, std::string& Status,
                std::string& Body);
// Removes leading and trailing characters with codes 0..32.
std::string TrimText(std::string_view Text);
// Removes every occurrence of What from Text.
void RemoveAll(std::string& Text, std::string_view What);

// Title and source of the progress reports while a folder is listed.
inline constexpr char kListingTitle[] = "Получение списка файлов";
// Progress := Progress + 1 (0 after 100), reported with kListingTitle.
void ListingProgressTick();

// ---- overlapped reply handling -----------------------------------------
// The overlapped port's receive handler; runs inside the caller's message pump.
void OnPortData(const uint8_t* Data, uint16_t Len);
// Sends Text on the overlapped port as it is (nothing without a port).
void WriteOverlapped(std::string_view Text);

enum class TWaitEnd {
  Done,    // the collector went idle: the reply is complete
  Silent,  // the phone stayed silent longer than ReplyTimeout
  Lost,    // the port reported that the phone hung up; Connected is now false
  NoPort,  // no port open (Connected false)
};
// Pumps messages while a reply is awaited, sleeping until a chunk arrives or
// the time limit passes (and between paints when a toolkit is pumped).
TWaitEnd WaitOverlappedReply();

// ---- session -----------------------------------------------------------
// 0 ready, 1 port not opened, 2 phone silent, 4 model not supported.
uint8_t OpenPhoneSession();
void ClosePhoneSession();
void ReleaseSession();
// True when the port of the session reports that the phone hung up.
bool PortLost();
// Why COM Port did not open (OpenError: errno of the attempt), for the line
// under "Ошибка соединения с телефоном на COM…".
std::string PortOpenFailureCause(int Port, int OpenError);
// Why what answered ATZ with Status is taken for no phone.
std::string SilentPhoneCause(int Port, const std::string& Status);

// ---- model description file --------------------------------------------
// Splits the file's bytes into lines: CR LF or a lone CR ends a line, a lone
// LF does not, a NUL byte ends the text.
std::vector<std::string> SplitModelText(std::string_view Text);
// ModelFile := the lines of the file at Path (empty when it cannot be read).
void LoadModelFile(const std::string& Path);
std::string GetAttrValue(std::string_view Line, std::string_view Name);
// Leading sign and decimal digits, 0 when there are none.
int32_t DecimalValue(std::string_view Text);
// Indexes into ModelFile of every <dir> line (PIMS-only ones included) of
// the section that serves ModelName; none when no section does.
std::optional<std::vector<int>> ModelSectionDirLines();
bool FindModelSection();
std::string FindFolderLine(const std::string& Path);

// ---- listings and phone paths ------------------------------------------
std::string NormalizePath(std::string Path);
std::string ParentPath(const std::string& Path);
std::string EntryName(const std::string& Path);
std::string ReplyField(std::string Text, int N);
// Text that may stand between the double quotes of an AT argument: no
// double quote, CR or LF, which would end the argument or the command.
bool IsSafeCommandText(std::string_view Text);
// A name from the phone that names one entry and nothing else: no path
// separator, not "." or "..".
bool IsPlainEntryName(std::string_view Name);
std::string PhonePathOf(const std::string& Folder);
// True when the phone was asked to enter the folder and the session still stands.
bool ChangePhoneDir(const std::string& Folder);
// The cached listing of CurrentPath, or null.
TListing* FindCachedListing();
// A folder the phone has: the root, any folder in PIMS mode (the phone's own
// tree decides), else one of the model's folders (PIMS-only ones are not
// among them while PIMS is off).
bool IsPhoneFolder(const std::string& Folder);
// The listing of CurrentPath (cached or fetched); null when the phone is gone,
// when the folder is no phone folder, or when its reply did not end with "OK"
// (then it is asked for again next time).
TListing* ListFolder();
bool EntryExists(const std::string& Path);
int32_t EntrySize(const std::string& Path);
void UpdateListingEntry(const std::string& Name, int32_t Size);

// ---- file transfers ----------------------------------------------------
// Result is "OK", "DISCONNECT", "TIMEOUT" or the phone's error line; local
// file failures give "ERROR" followed by a short reason; kTransferAborted when
// the host answered a progress report before the end with 1 (abort): a
// download then stops at that record and leaves no local file, an upload
// stops at that block (see EndAbandonedUpload).
inline constexpr char kTransferAborted[] = "ABORTED";
void ReadPhoneFile(const std::string& PhoneName, const std::string& LocalName, bool ChangeDir,
                   std::string& Result);
// The upload lowers the extension of PhoneName unless KeepName is set.
void WritePhoneFile(const std::string& LocalName, const std::string& PhoneName, bool ChangeDir,
                    std::string& Result, bool KeepName = false);
void ErasePhoneFile(const std::string& PhoneName, bool ChangeDir, std::string& Result);
// After an aborted upload the phone still takes what it receives as the file's
// data until it gives the upload up itself. Every exchange first waits for
// that end (the phone's closing line, or a time limit counted from the abort),
// then erases the partial file when the name was free before the upload.
// Nothing when no upload was abandoned or no phone is connected.
void EndAbandonedUpload();
// Chunks of the overlapped port while a download (state 5) or an upload
// (state 6) is in progress; called by OnPortData.
void OnReadChunk(std::string_view Chunk);
void OnWriteChunk(std::string_view Chunk);
