// SPDX-License-Identifier: GPL-2.0-or-later
// The AT command exchange: one command out, its reply split into a status
// line and a body. The blocking mode reads lines itself; the overlapped mode
// leaves the collecting to OnPortData.
#include "FileMan/Exchange.h"

#include "Comm32.h"
#include "FileMan/OverlappedReply.h"
#include "FileMan/ReplyLines.h"
#include "FileMan/SessionPort.h"
#include "FileMan/State.h"
#include "PortTrace.h"
#include "comKit.h"
#include "platform/Clock.h"
#include "platform/Messages.h"

namespace {

// Sends an AT command, gathers the reply in FMState.Reply and cuts it into status and body.
// NewFMMode decides whether the blocking loop reads the lines or the overlapped wait lets them be
// collected elsewhere. Either way, silence or a lost line is written into the reply as its last
// line, so SplitReply handles it like a status from the phone.
TExchangeGate ExchangeGate = nullptr;

void CollectBlockingReply(const std::string& Command, bool IsListing) {
  TFileManState& S = FMState;
  S.Busy = true;
  SendCommand(Command);
  bool Complete = false;
  std::string Line;
  while (ReadLine(PortHandle, Line, kLineTimeoutMs)) {
    S.Reply += Line + "\r\n";
    if (Line.ends_with("#OK#")) {
      RemoveAll(S.Reply, "#OK#");
      WriteLine(PortHandle, "##>");
    }
    if (IsListing) ListingProgressTick();
    if (Line == "OK" || IsErrorStatusLine(Line)) {
      Complete = true;
      break;
    }
    platform::ProcessPendingMessages();
  }
  RemoveAll(S.Reply, "##>");
  S.Busy = false;
  // Whatever arrived is replaced, so a partial reply never passes for a body. The leading CR LF
  // puts the word on a line of its own: "\r\nTIMEOUT" splits at 2 into an empty body and TIMEOUT.
  if (!Complete) S.Reply = "\r\n" + LostOrTimedOut();
}

void CollectOverlappedReply(const std::string& Command) {
  MarkActivity();
  SendCommand(Command);
  switch (WaitOverlappedReply()) {
    case TWaitEnd::Silent:
      FMState.Reply = "\r\nTIMEOUT";
      break;
    case TWaitEnd::Lost:
      FMState.Reply = "\r\nDISCONNECT";
      break;
    case TWaitEnd::Done:
    case TWaitEnd::NoPort:
      break;
  }
}

}  // namespace

// Quotes go only as a pair; the size check keeps a lone quote from counting as both ends.
std::string IdentityValue(const std::string& Command, const std::string& Body) {
  std::string_view Value(Body);
  const std::string Prefix = AnswerPrefix(Command);
  if (!Prefix.empty() && Value.starts_with(Prefix)) Value.remove_prefix(Prefix.size());
  std::string Trimmed = TrimText(Value);
  if (Trimmed.size() >= 2 && Trimmed.front() == '"' && Trimmed.back() == '"')
    Trimmed = Trimmed.substr(1, Trimmed.size() - 2);
  return Trimmed;
}

// There is one slot: a later gate replaces the earlier one, and null turns it off.
void SetExchangeGate(TExchangeGate Gate) { ExchangeGate = Gate; }

void PassExchangeGate() {
  if (ExchangeGate) ExchangeGate();
}

bool AwaitPhoneDropsUpload(int64_t GiveUpAt) {
  TFileManState& S = FMState;
  if (S.NewFMMode) {
    std::string Line;
    // The time left is worked out anew for each read, so other lines from the phone cannot extend
    // the wait past GiveUpAt.
    for (int64_t Left; (Left = GiveUpAt - platform::MonotonicMs()) > 0;) {
      if (!ReadLine(PortHandle, Line, static_cast<int>(Left))) return false;
      Line = TrimText(Line);
      if (Line == "OK" || Line.find("ERROR") != std::string::npos) return true;
    }
    return false;
  }
  S.ReplyState = kReplyCommand;
  S.Reply.clear();
  // ReplyTimeout is in seconds: with 10, LastActivity is set 10000 ms before GiveUpAt.
  S.LastActivity = GiveUpAt - int64_t{S.ReplyTimeout} * 1000;  // the wait ends at GiveUpAt
  const bool Ended = WaitOverlappedReply() == TWaitEnd::Done;
  S.ReplyState = kReplyIdle;
  S.Reply.clear();
  return Ended;
}

void SendBytes(std::string_view Bytes) {
  if (!FMState.NewFMMode) {
    WriteOverlapped(Bytes);  // the overlapped port traces what it writes itself
    return;
  }
  if (!porttrace::BlockWrite::On()) porttrace::Sent(Bytes);
  WriteText(PortHandle, Bytes.data(), Bytes.size());
}

void SendLine(const std::string& Text) { SendBytes(Text + "\r\n"); }

void SendCommand(const std::string& Command) {
  TFileManState& S = FMState;
  if (S.NewFMMode)
    DiscardInput(PortHandle);
  else if (S.CommPort)
    S.CommPort->FlushInput();
  // The leftovers are dropped and the prefix and sieve set before sending, because the reply may
  // start as soon as the command is out.
  ForgetPartialLine();
  SetExchangePrefix(AnswerPrefix(Command));
  SetLineSieve(SieveReplyLine);
  SendLine(Command);
}

void SplitReply(std::string Reply, const std::string& Command, std::string& Status, std::string& Body) {
  RemoveAll(Reply, Command + "\r\n");
  // Trailing breaks are skipped so that the last line with text becomes the status.
  // "ABC\r\n\r\nOK\r\n" has End 9 and its last break at 6, so the status starts at 7.
  size_t End = Reply.size();
  while (End > 0 && (Reply[End - 1] == '\r' || Reply[End - 1] == '\n')) --End;
  size_t Cut = 0;
  if (End > 0) {
    const size_t Break = Reply.find_last_of("\r\n", End - 1);
    Cut = Break == std::string::npos ? 0 : Break + 1;
  }
  Status = TrimText(std::string_view(Reply).substr(Cut));
  Body = TrimText(std::string_view(Reply).substr(0, Cut));
}

void ExecCommand(const std::string& Command, std::string& Status, std::string& Body) {
  TFileManState& S = FMState;
  // The gate goes first because its work may use ReplyState and Reply too, as
  // AwaitPhoneDropsUpload does, and would overwrite what is set below.
  PassExchangeGate();
  S.ReplyState = kReplyCommand;
  S.Reply.clear();
  if (S.NewFMMode)
    CollectBlockingReply(Command, Command.starts_with("AT+FSDL"));
  else
    CollectOverlappedReply(Command);
  S.ReplyState = kReplyIdle;
  SplitReply(S.Reply, Command, Status, Body);
  // Callers such as AddReplyEntries read the body from FMState.Reply, without the status line.
  S.Reply = Body;
}
