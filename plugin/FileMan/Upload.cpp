// SPDX-License-Identifier: GPL-2.0-or-later
// Uploading a local file (AT+FSFW): the command carries the size and the
// CRC-32 of the whole file; the phone asks for each block of at most 512
// bytes with "##>" and ends with "OK" or an error line.
#include "FileMan/Upload.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "CRC.h"
#include "FileMan/Exchange.h"
#include "FileMan/Listing.h"
#include "FileMan/OverlappedReply.h"
#include "FileMan/Paths.h"
#include "FileMan/ReplyLines.h"
#include "FileMan/State.h"
#include "FileMan/Transfer.h"
#include "FileMan/UploadMark.h"
#include "PortTrace.h"
#include "comKit.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/Messages.h"
#include "platform/Paths.h"
#include "platform/Translation.h"

namespace {

constexpr size_t kBlockSize = 512;
constexpr size_t kCrcPortion = 65536;
const char kTitle[] = "Закачка файла";

TUploadRecord& Upload = SessionRecords.Upload;
// How long a phone may go on waiting for the data of an upload that stopped.
constexpr int64_t kPhoneDropsUploadMs = 10000;

// The name with its extension (from the last ".") in lower case.
std::string WithLowerExtension(const std::string& PhoneName) {
  const std::string_view Ext = platform::ExtensionOf(PhoneName);
  return PhoneName.substr(0, PhoneName.size() - Ext.size()) + platform::Utf8Lower(Ext);
}

// Opens LocalName as TransferFile and computes its size and CRC.
bool OpenAndMeasure(const std::string& LocalName, uint32_t& Crc) {
  TFileManState& S = FMState;
  S.TransferFile = std::fopen(LocalName.c_str(), "rb");
  if (!S.TransferFile) return false;
  S.UploadBuffer.assign(kCrcPortion, 0);
  uint32_t Register = CRC32Init();
  uint64_t Size = 0;
  size_t Got;
  while ((Got = std::fread(S.UploadBuffer.data(), 1, kCrcPortion, S.TransferFile)) > 0) {
    Register = CRC32Update(Register, reinterpret_cast<const uint8_t*>(S.UploadBuffer.data()), Got);
    Size += Got;
  }
  Crc = CRC32Final(Register);
  const bool Measured = !std::ferror(S.TransferFile) &&
                        Size <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max()) &&
                        std::fseek(S.TransferFile, 0, SEEK_SET) == 0;
  S.TransferDone = 0;
  S.TransferSize = static_cast<uint32_t>(Size);
  return Measured;
}

// The phone asks for the next block once it has the ones before: progress
// counts those, so the last block counts only with the phone's "OK". An abort
// answered here sends no further block.
bool ReportAcknowledged() {
  if (FMState.TransferDone == 0 || !ReportTransferProgress(kTitle)) return false;
  static_cast<TUploadName&>(Upload.Abandoned) = Upload.Current;
  Upload.Abandoned.Pending = true;
  Upload.Abandoned.GiveUpAt = platform::MonotonicMs() + kPhoneDropsUploadMs;
  return true;
}

void SendBlock() {
  TFileManState& S = FMState;
  if (ReportAcknowledged()) return;
  const size_t Want = std::min<size_t>(S.TransferSize - static_cast<uint32_t>(S.TransferDone), kBlockSize);
  const size_t Got = std::fread(S.UploadBuffer.data(), 1, Want, S.TransferFile);
  if (Got != Want) {
    S.Reply = kLocalFileError;
    S.ReplyState = kReplyIdle;
    return;
  }
  S.TransferDone += static_cast<int32_t>(Got);
  porttrace::Block('>', S.UploadBuffer.data(), Got);
  MarkUploadData();
  const porttrace::BlockWrite Block;  // the block is in the trace as its size and CRC
  SendBytes(std::string_view(S.UploadBuffer.data(), Got));
}

// One trimmed, non-empty reply line of the upload, in either mode.
void HandleUploadLine(const std::string& Line) {
  TFileManState& S = FMState;
  if (Line == "##>") {
    SendBlock();
    MarkActivity();
  } else if (Line == "OK") {
    S.Reply = "OK";
    S.ReplyState = kReplyIdle;
  } else if (Line == Upload.Command) {
    // the echo of the command
  } else if (Line.find("ERROR") != std::string::npos) {
    S.Reply = Line;
    S.ReplyState = kReplyIdle;
  } else if (!Line.starts_with("AT")) {
    ShowFileManError(
        platform::FormatText(platform::Translate("FileMan", "Неопознанный ответ телефона: %1"), {Line}));
  }
}

void WriteBlocking() {
  TFileManState& S = FMState;
  SendCommand(Upload.Command);
  std::string Line;
  while (S.ReplyState != kReplyIdle && ReadLine(PortHandle, Line, kLineTimeoutMs)) {
    Line = TrimText(Line);
    if (Line.empty()) continue;
    HandleUploadLine(Line);
    platform::ProcessPendingMessages();
  }
  if (S.ReplyState != kReplyIdle) SetBlockingFailure();
}

void CloseTransferFile() {
  TFileManState& S = FMState;
  if (S.TransferFile) std::fclose(S.TransferFile);
  S.TransferFile = nullptr;
  S.UploadBuffer = std::vector<char>();
  S.TransferSize = 0;
}

}  // namespace

void OnWriteChunk(std::string_view Chunk) {
  TFileManState& S = FMState;
  S.Reply += Chunk;
  std::string Line;
  while (S.ReplyState == kReplyWrite && CutLine(S.Reply, Line)) {
    Line = TrimText(Line);
    if (!Line.empty()) HandleUploadLine(Line);
  }
}

void WritePhoneFile(const std::string& LocalName, const std::string& PhoneName, bool ChangeDir,
                    std::string& Result, bool KeepName) {
  // An upload the host stops leaves the phone taking data: every exchange
  // ends that first.
  SetExchangeGate(EndAbandonedUpload);
  SetChunkHandler(kReplyWrite, OnWriteChunk);
  RunTransfer(PhoneName, ChangeDir, Result, [&] {
    TFileManState& S = FMState;
    uint32_t Crc = 0;
    if (!OpenAndMeasure(LocalName, Crc)) {
      CloseTransferFile();
      Result = kLocalFileError;
      return;
    }
    const uint32_t Size = S.TransferSize;
    const std::string Target = KeepName ? PhoneName : WithLowerExtension(PhoneName);
    Upload.Current.Name = EntryName(Target);
    Upload.Current.NameWasFree = S.Listing && S.Listing->IndexOf(Upload.Current.Name) == -1;
    BeginTransfer(kTitle, kReplyWrite,
                  platform::FormatText(platform::Translate("FileMan", "Закачка файла %1"), {Target}));
    Upload.Command = "AT+FSFW=-1,\"" + PhoneEntryNameOf(Target) + "\",407,\" \"," + std::to_string(Size) +
                     "," + std::to_string(Crc);

    MarkUploadData();
    if (S.NewFMMode)
      WriteBlocking();
    else
      AwaitOverlappedTransfer(Upload.Command);
    if (!Upload.Abandoned.Pending) ClearUploadMark();
    EndTransfer(kTitle);
    CloseTransferFile();
    Result = S.Reply;
    S.Reply.clear();
    if (Result == "OK") UpdateListingEntry(Target, static_cast<int32_t>(Size));
  });
}

void EndAbandonedUpload() {
  if (!Upload.Abandoned.Pending || !FMState.Connected) return;
  Upload.Abandoned.Pending = false;
  AwaitPhoneDropsUpload(Upload.Abandoned.GiveUpAt);
  ClearUploadMark();
  // A phone that writes in place would keep the part that arrived.
  if (!Upload.Abandoned.NameWasFree) return;
  std::string Status, Body;
  ExecCommand("AT+FSFE=-1,\"" + PhoneEntryName(Upload.Abandoned.Name) + "\"", Status, Body);
}
