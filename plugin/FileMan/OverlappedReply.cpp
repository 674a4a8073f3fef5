// SPDX-License-Identifier: GPL-2.0-or-later
// Reply collecting on the overlapped port: chunks reach OnPortData inside
// the waiting thread's message pump.
#include "FileMan/OverlappedReply.h"

#include <algorithm>
#include <array>

#include "Comm32.h"
#include "FileMan/ReplyLines.h"
#include "FileMan/SessionPort.h"
#include "FileMan/State.h"
#include "platform/Clock.h"
#include "platform/Messages.h"

namespace {

// The start of a command's reply line whose end has not come yet: a reply
// is collected in whole lines, so that unsolicited codes can be set aside.
std::string PartialLine;

// The transfers' chunk handlers, by reply state.
std::array<TChunkHandler, 256> ChunkHandlers{};

// False when Chunk completed no reply line (a code set aside, a line's
// start): the reply is as it was, its end and page ends checked already.
bool TakeReplyLines(std::string_view Chunk) {
  PartialLine += Chunk;
  std::string Line;
  bool Took = false;
  while (CutReplyLine(PartialLine, Line)) {
    FMState.Reply += Line;
    FMState.Reply += "\r\n";
    Took = true;
  }
  return Took;
}

// The last non-empty line of Text, which holds whole lines only: the empty
// lines around an unsolicited code set aside may follow it.
std::string_view LastCompleteLine(std::string_view Text) {
  while (Text.ends_with("\r\n")) Text.remove_suffix(2);
  const size_t Break = Text.find_last_of("\r\n");
  return Break == std::string_view::npos ? Text : Text.substr(Break + 1);
}

// Answers a finished page and notices the end of the reply.
void CheckReplyEnd() {
  TFileManState& S = FMState;
  if (LastCompleteLine(S.Reply).ends_with("#OK#")) {
    RemoveAll(S.Reply, "#OK#");
    S.ReplyPos = std::min<int32_t>(S.ReplyPos, static_cast<int32_t>(S.Reply.size()));
    WriteOverlapped("##>\r\n");
  }
  const std::string_view Last = LastCompleteLine(S.Reply);
  if (Last == "OK" || IsErrorStatusLine(Last)) S.ReplyState = kReplyIdle;
}

void TickListingLines() {
  TFileManState& S = FMState;
  for (; S.ReplyPos < static_cast<int32_t>(S.Reply.size()); ++S.ReplyPos) {
    if (S.Reply[S.ReplyPos] != '\r') continue;
    MarkActivity();
    ListingProgressTick();
  }
}

// A toolkit's windows are painted at least this often while a reply is awaited.
constexpr int64_t kPaintIntervalMs = 20;

// How long the wait may sleep without a chunk: until just past the time limit.
int SleepLimitMs() {
  const TFileManState& S = FMState;
  int64_t Left = S.LastActivity + int64_t{S.ReplyTimeout} * 1000 - platform::MonotonicMs() + 1;
  if (platform::ToolkitPumpInstalled()) Left = std::min(Left, kPaintIntervalMs);
  return static_cast<int>(std::clamp<int64_t>(Left, 0, 60000));
}

}  // namespace

void ForgetPartialLine() { PartialLine.clear(); }

void SetChunkHandler(uint8_t ReplyState, TChunkHandler Handler) { ChunkHandlers[ReplyState] = Handler; }

void WriteOverlapped(std::string_view Text) {
  if (!FMState.CommPort) return;
  while (!Text.empty()) {
    const uint16_t Part = static_cast<uint16_t>(std::min<size_t>(Text.size(), 0xFFFF));
    FMState.CommPort->WriteData(Text.data(), Part);
    Text.remove_prefix(Part);
  }
}

void OnPortData(const uint8_t* Data, uint16_t Len) {
  TFileManState& S = FMState;
  if (S.Reply.empty()) S.ReplyPos = 0;
  const std::string_view Chunk(reinterpret_cast<const char*>(Data), Len);
  switch (S.ReplyState) {
    case kReplyCommand:
      if (!TakeReplyLines(Chunk)) break;
      S.ReplyPos = static_cast<int32_t>(S.Reply.size());
      CheckReplyEnd();
      break;
    case kReplyListing:
      if (!TakeReplyLines(Chunk)) break;
      TickListingLines();
      CheckReplyEnd();
      break;
    case kReplyRead:
    case kReplyWrite:
      if (const TChunkHandler Handler = ChunkHandlers[S.ReplyState]) Handler(Chunk);
      break;
    default:
      break;  // nobody awaits a reply: the chunk is dropped
  }
}

TWaitEnd WaitOverlappedReply() {
  TFileManState& S = FMState;
  while (S.ReplyState != kReplyIdle && S.Connected && !PortLost() && !ReplyTimedOut()) {
    platform::ProcessPendingMessages();
    if (S.ReplyState != kReplyIdle) platform::WaitForMessages(SleepLimitMs());
  }
  // A reply that completed stands, even when the limit passed meanwhile.
  if (S.ReplyState == kReplyIdle) return TWaitEnd::Done;
  if (S.Connected && PortLost()) {
    S.Connected = false;
    NoteLineLost();
    return TWaitEnd::Lost;
  }
  if (ReplyTimedOut()) return TWaitEnd::Silent;
  return TWaitEnd::NoPort;
}
