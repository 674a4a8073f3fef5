// SPDX-License-Identifier: GPL-2.0-or-later
// The common frame of the file transfers, and the erase command.
#include "FileMan/Transfer.h"

#include <algorithm>

#include "FileMan/Exchange.h"
#include "FileMan/Listing.h"
#include "FileMan/OverlappedReply.h"
#include "FileMan/Paths.h"
#include "FileMan/ReplyLines.h"
#include "FileMan/SessionPort.h"
#include "FileMan/State.h"
#include "platform/Translation.h"

// Wraps the file commands in shared checks and keeps their progress and outcome. RunTransfer
// checks the name, enters the folder and runs the caller's steps under the busy flag. An
// overlapped transfer goes from BeginTransfer through AwaitOverlappedTransfer to EndTransfer,
// which judges it by FMState.Reply. ErasePhoneFile needs only the RunTransfer frame and a blocking
// command.
void RunTransfer(const std::string& PhoneName, bool ChangeDir, std::string& Result,
                 const std::function<void()>& Steps) {
  TFileManState& S = FMState;
  PassExchangeGate();
  const bool WasIdle = !S.Busy;
  if (WasIdle) SetBusy();
  const bool NameSafe = IsSafeCommandText(PhoneEntryNameOf(PhoneName));
  bool FolderEntered = true;
  // An unsafe name skips the folder change too.
  if (NameSafe && ChangeDir) FolderEntered = ChangePhoneDir(ParentPath(PhoneName));
  // Tested after the folder change, since a line lost there must give DISCONNECT rather than a
  // name error.
  if (!S.Connected)
    Result = "DISCONNECT";
  else if (!NameSafe || !FolderEntered)
    Result = kNameError;
  else
    Steps();
  if (WasIdle) ClearBusy();
}

void BeginTransfer(const char* Title, uint8_t State, const std::string& Announcement) {
  TFileManState& S = FMState;
  S.ReplyState = State;
  S.Reply.clear();
  LogText(Announcement);
  S.Progress = 0;
  ReportProgress(Title, S.ProgressSource, S.ProgressTarget, 0);
}

void AwaitOverlappedTransfer(const std::string& Command) {
  SendCommand(Command);
  // Restarts the activity clock, so earlier silence does not count against this reply.
  MarkActivity();
  const TWaitEnd End = WaitOverlappedReply();
  if (End == TWaitEnd::Silent)
    FMState.Reply = "TIMEOUT";
  else if (End != TWaitEnd::Done)
    FMState.Reply = "DISCONNECT";
}

void EndTransfer(const char* Title) {
  TFileManState& S = FMState;
  S.ReplyState = kReplyIdle;
  // Only a whole transfer is reported complete: one the host stopped or the
  // phone or the line ended keeps the share it reached.
  if (S.Reply != "OK") {
    S.Aborted = S.Reply == kTransferAborted;
    return;
  }
  S.Progress = 100;
  // A stop requested at this point only sets Aborted; Reply stays OK because the transfer is
  // already whole.
  S.Aborted = ReportProgress(Title, S.ProgressSource, S.ProgressTarget, 100) == 1;
}

bool ReportTransferProgress(const char* Title) {
  TFileManState& S = FMState;
  S.Progress = TransferPercent();
  const bool Abort = ReportProgress(Title, S.ProgressSource, S.ProgressTarget, S.Progress) == 1;
  // A stop is ignored once all bytes are through; before that, true tells the caller to end the
  // transfer.
  if (!Abort || static_cast<uint32_t>(S.TransferDone) >= S.TransferSize) return false;
  S.Reply = kTransferAborted;
  S.ReplyState = kReplyIdle;
  return true;
}

int TransferPercent() {
  const TFileManState& S = FMState;
  if (S.TransferSize == 0) return kUnconfirmedPercent;
  const uint64_t Done = static_cast<uint32_t>(S.TransferDone);
  // Adding half the size rounds to the nearest percent: 2 of 3 bytes give (200 + 1) / 3 = 67. In
  // 32 bits the product would overflow from 42,949,673 bytes on.
  return static_cast<int>(
      std::min<uint64_t>((Done * 100 + S.TransferSize / 2) / S.TransferSize, kUnconfirmedPercent));
}

void SetBlockingFailure() { FMState.Reply = LostOrTimedOut(); }

bool CutLine(std::string& Text, std::string& Line) { return CutReplyLine(Text, Line); }

void ErasePhoneFile(const std::string& PhoneName, bool ChangeDir, std::string& Result) {
  RunTransfer(PhoneName, ChangeDir, Result, [&] {
    TFileManState& S = FMState;
    const std::string Name = EntryName(PhoneName);
    LogText(platform::FormatText(platform::Translate("FileMan", "Удаление файла %1"), {PhoneName}));
    std::string Body;
    ExecCommand("AT+FSFE=-1,\"" + PhoneEntryName(Name) + "\"", Result, Body);
    S.Reply.clear();
    // Keeps the cached listing in step without asking the phone again; a name not listed gives -1,
    // which Delete ignores.
    if (Result == "OK" && S.Listing) S.Listing->Delete(S.Listing->IndexOf(Name));
  });
}
