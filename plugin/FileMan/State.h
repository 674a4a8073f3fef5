// SPDX-License-Identifier: GPL-2.0-or-later
// The plug-in's state records (FMState beside SessionRecords), the blocking
// port handle, the hooks to the host and the busy flag.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/AtomicFile.h"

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
  std::string Command;        // its echo is not a reply
  platform::AtomicFile File;  // the data go to its work file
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

// The stem ("…/temp") of the work files of registry rebuilds and conversions,
// in FMState.DataDir or the cache folder; each use makes its own file from it
// (platform::OwnWorkFile), so that two programs at once never share one.
std::string WorkFileStem();

// Hooks to the host.
using TLogTextHook = void (*)(const std::string& Text);
using TProgressHook = int (*)(const std::string& Title, const std::string& Source, const std::string& Target,
                              int Percent);
using TConnectEventHook = void (*)(const std::string& Text);

void SetFileManHooks(TLogTextHook OnLogText, TProgressHook OnProgress, TConnectEventHook OnConnectEvent);
void LogText(const std::string& Text);
void LogConnectEvent(const std::string& Text);
int ReportProgress(const std::string& Title, const std::string& Source, const std::string& Target,
                   int Percent);
void SetBusy();
void ClearBusy();

// Shows an error box titled with the application caption.
void ShowFileManError(const std::string& Text);
