// SPDX-License-Identifier: GPL-2.0-or-later
// Downloading a phone file (AT+FSFR): a header with the size, then data
// records of n raw bytes each, every one answered with "##>", then "OK".
// The data go to a work file beside the target, renamed at the end.
#include "FileMan/Download.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "FileMan/Exchange.h"
#include "FileMan/ModelFile.h"
#include "FileMan/OverlappedReply.h"
#include "FileMan/Paths.h"
#include "FileMan/ReplyLines.h"
#include "FileMan/State.h"
#include "FileMan/Transfer.h"
#include "PortTrace.h"
#include "comKit.h"
#include "platform/AtomicFile.h"
#include "platform/Messages.h"
#include "platform/Translation.h"

namespace {

const char kTitle[] = "Скачивание файла";
const char kBrokenRecord[] = "ERROR: broken data record";

TDownloadRecord& Download = SessionRecords.Download;

// TransferFile writes through a descriptor of its own, so closing it leaves
// the work file to be committed or discarded.
bool CreateTempFile(const std::string& LocalName) {
  if (!Download.File.Open(LocalName)) return false;
  const int Fd = fcntl(Download.File.Descriptor(), F_DUPFD_CLOEXEC, 0);
  FMState.TransferFile = Fd < 0 ? nullptr : fdopen(Fd, "wb");
  if (FMState.TransferFile) return true;
  if (Fd >= 0) close(Fd);
  Download.File.Discard();
  return false;
}

// A header line: "+FSFR:" fields "#OK#"; the sixth field is the size.
bool TakeHeader(const std::string& Line) {
  if (Line.size() < 10 || !Line.starts_with("+FSFR:") || !Line.ends_with("#OK#")) return false;
  const int32_t Size = DecimalValue(ReplyField(TrimText(Line.substr(6, Line.size() - 10)), 5));
  FMState.TransferSize = static_cast<uint32_t>(std::max<int32_t>(Size, 0));
  return true;
}

// A line that fails the download before the data begin.
bool IsHeaderError(const std::string& Line) {
  return Line != Download.Command && Line.find("ERROR") != std::string::npos;
}

// The header phase, in either mode: the header line is answered with "##>"
// and opens the data phase; an error line ends the download as the phone
// says; any other line is passed over.
void TakeHeaderPhaseLine(const std::string& Line) {
  TFileManState& S = FMState;
  if (TakeHeader(Line)) {
    MarkActivity();
    SendLine("##>");
    Download.HeaderTaken = true;
  } else if (IsHeaderError(Line)) {
    S.Reply = Line;
    S.ReplyState = kReplyIdle;
  }
}

// Neither the header nor an error line has come yet.
bool AwaitingHeader() { return !Download.HeaderTaken && FMState.ReplyState != kReplyIdle; }

void SkipSpaces(std::string_view& Text) {
  while (!Text.empty() && Text[0] == ' ') Text.remove_prefix(1);
}

// Takes one complete record from the front of Reply: its data go to the file.
bool TakeRecord() {
  TFileManState& S = FMState;
  std::string_view Text(S.Reply);
  Text.remove_prefix(6);
  SkipSpaces(Text);
  const size_t First = Text.find(',');
  if (First == std::string_view::npos) return false;
  const int32_t Count = std::max<int32_t>(DecimalValue(Text.substr(0, First)), 0);
  Text.remove_prefix(First + 1);
  SkipSpaces(Text);
  const size_t Second = Text.find(',');
  if (Second == std::string_view::npos) return false;
  Text.remove_prefix(Second + 1);
  if (Text.size() < static_cast<size_t>(Count) + 4) return false;
  const std::string_view End = Text.substr(Count);
  if (!End.starts_with("#OK#")) {
    // Where the record's end belongs: the phone's error line ends the
    // download as the phone says; anything else means the data were garbled
    // on the line, and the file would stand with wrong bytes.
    const size_t From = std::min(End.find_first_not_of("\r\n"), End.size());
    const size_t Cr = End.find('\r', From);
    if (Cr == std::string_view::npos) return false;  // that line is not complete yet
    const bool PhoneError = End.substr(From, Cr - From).find("ERROR") != std::string_view::npos;
    S.Reply = PhoneError ? std::string(End.substr(From)) : kBrokenRecord;
    return false;
  }

  porttrace::Block('<', Text.data(), static_cast<size_t>(Count));
  if (std::fwrite(Text.data(), 1, Count, S.TransferFile) != static_cast<size_t>(Count))
    Download.WriteFailed = true;
  S.TransferDone += Count;
  const std::string Rest(Text.substr(Count));
  if (ReportTransferProgress(kTitle)) return false;  // the record is not answered
  S.Reply = Rest;
  return true;
}

// The data phase of both modes, run on every arrival of text.
void ScanRecords() {
  TFileManState& S = FMState;
  for (;;) {
    if (!SetAsideUnsolicited(S.Reply)) return;  // a code still arriving between records
    if (!S.Reply.starts_with("+FSFR:") || !TakeRecord()) break;
    MarkActivity();
    if (S.Reply.starts_with("#OK#\r\n")) {
      S.Reply.erase(0, 6);
      SendLine("##>");
    }
  }
  if (S.ReplyState == kReplyIdle) return;  // aborted
  if (!S.Reply.starts_with("+FSFR:") && S.Reply.ends_with("#OK#\r\n")) {
    S.Reply.clear();
    SendLine("##>");
  }
  if (S.Reply.starts_with("OK\r\n")) {
    S.Reply = "OK";
    S.ReplyState = kReplyIdle;
  } else if (!S.Reply.starts_with("+FSFR:") && S.Reply.find("ERROR") != std::string::npos) {
    // Outside a record only: inside one these letters are file data.
    S.Reply.erase(std::min(S.Reply.find('\r'), S.Reply.size()));
    S.ReplyState = kReplyIdle;
  }
}

void ReadBlocking() {
  TFileManState& S = FMState;
  SendCommand(Download.Command);
  std::string Line;
  while (AwaitingHeader() && ReadLine(PortHandle, Line, kLineTimeoutMs)) {
    TakeHeaderPhaseLine(Line);
    if (AwaitingHeader()) platform::ProcessPendingMessages();
  }
  if (S.ReplyState == kReplyIdle) return;  // the phone's error line
  S.Reply.clear();
  const porttrace::DataPhase Data;  // the records go into the trace as blocks
  while (Download.HeaderTaken && S.ReplyState != kReplyIdle &&
         ReadLine(PortHandle, Line, kLineTimeoutMs, true)) {
    S.Reply += Line;
    S.Reply += "\r\n";
    ScanRecords();
    platform::ProcessPendingMessages();
  }
  if (S.ReplyState != kReplyIdle) SetBlockingFailure();
}

// Closes the file and puts it in place, or removes it after a failure.
void FinishLocalFile() {
  TFileManState& S = FMState;
  const bool Closed = std::fclose(S.TransferFile) == 0;
  S.TransferFile = nullptr;
  if (S.Reply == "OK" && (!Closed || Download.WriteFailed)) S.Reply = kLocalFileError;
  if (S.Reply == "OK" && !Download.File.Commit()) S.Reply = kLocalFileError;
  if (S.Reply != "OK") Download.File.Discard();
}

}  // namespace

void OnReadChunk(std::string_view Chunk) {
  TFileManState& S = FMState;
  S.Reply += Chunk;
  std::string Line;
  while (AwaitingHeader() && CutLine(S.Reply, Line)) TakeHeaderPhaseLine(Line);
  if (Download.HeaderTaken) ScanRecords();
}

void ReadPhoneFile(const std::string& PhoneName, const std::string& LocalName, bool ChangeDir,
                   std::string& Result) {
  SetChunkHandler(kReplyRead, OnReadChunk);
  RunTransfer(PhoneName, ChangeDir, Result, [&] {
    TFileManState& S = FMState;
    Download = TDownloadRecord{"AT+FSFR=-1,\"" + PhoneEntryNameOf(PhoneName) + "\""};
    if (!CreateTempFile(LocalName)) {
      Result = kLocalFileError;
      return;
    }
    S.TransferDone = 0;
    S.TransferSize = 0;
    BeginTransfer(kTitle, kReplyRead,
                  platform::FormatText(platform::Translate("FileMan", "Скачивание файла %1"), {PhoneName}));
    if (S.NewFMMode) {
      ReadBlocking();
    } else {
      const porttrace::DataPhase Data;
      AwaitOverlappedTransfer(Download.Command);
    }
    porttrace::Received(S.Reply);  // how the phone ended the data
    EndTransfer(kTitle);
    FinishLocalFile();
    Result = S.Reply;
    S.Reply.clear();
  });
  FMState.ProgressSource.clear();
  FMState.ProgressTarget.clear();
}
