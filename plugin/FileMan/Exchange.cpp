// The AT command exchange: one command out, its reply split into a status
// line and a body. The blocking mode reads lines itself; the overlapped mode
// leaves the collecting to OnPortData.
#include "FileMan/Exchange.h"

#include "Comm32.h"
#include "FileMan/OverlappedReply.h"
#include "FileMan/Session.h"
#include "FileMan/State.h"
#include "FileMan/Upload.h"
#include "PortTrace.h"
#include "comKit.h"
#include "platform/Clock.h"
#include "platform/Messages.h"

namespace {

// Gathers lines into Reply until a final one, "OK" or an error line, arrives, or until ReadLine
// gives up. The "#OK#" and "##>" marks are taken out on the way, so SplitReply sees only the
// phone's text.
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
    // Only a line that is exactly "OK" ends the reply as good; a body line that merely contains
    // these letters does not.
    if (Line == "OK" || IsErrorStatusLine(Line)) {
      Complete = true;
      break;
    }
    platform::ProcessPendingMessages();
  }
  RemoveAll(S.Reply, "##>");
  S.Busy = false;
  // The partial text is replaced, not kept: SplitReply then yields the failure word as Status and
  // an empty Body.
  if (!Complete) S.Reply = "\r\n" + LostOrTimedOut();
}

// Restarts the silence clock, sends, then waits. Silent and Lost overwrite whatever was collected;
// Done and NoPort leave Reply as it stands.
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

std::string TrimText(std::string_view Text) {
  // Where char is signed, byte 0xE0 would compare as -32 and be trimmed as a blank; the cast keeps
  // such letters.
  auto Blank = [](char C) { return static_cast<unsigned char>(C) <= 32; };
  while (!Text.empty() && Blank(Text.front())) Text.remove_prefix(1);
  while (!Text.empty() && Blank(Text.back())) Text.remove_suffix(1);
  return std::string(Text);
}

// Works in one pass and does not look again at text joined by a removal: taking "ab" out of "aabb"
// leaves "ab".
void RemoveAll(std::string& Text, std::string_view What) {
  // An empty What is found at From without moving on, so the loop below would never end.
  if (What.empty()) return;
  std::string Out;
  Out.reserve(Text.size());
  size_t From = 0;
  for (size_t At; (At = Text.find(What, From)) != std::string::npos; From = At + What.size())
    Out.append(Text, From, At - From);
  Out.append(Text, From, std::string::npos);
  Text = std::move(Out);
}

bool IsErrorStatusLine(std::string_view Line) {
  return Line == "ERROR" || Line.starts_with("+CME ERROR") || Line.starts_with("+CMS ERROR");
}

void MarkActivity() { FMState.LastActivity = platform::MonotonicMs(); }

bool ReplyTimedOut() {
  return platform::MonotonicMs() - FMState.LastActivity > int64_t{FMState.ReplyTimeout} * 1000;
}

void ListingProgressTick() {
  TFileManState& S = FMState;
  if (++S.Progress > 100) S.Progress = 0;
  ReportProgress(kListingTitle, kListingTitle, "", S.Progress);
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
  SendLine(Command);
}

// The last non-empty line becomes Status, all before it Body. After the echo is removed,
// "line1\r\n\r\nOK\r\n" has End 11 and its last break at 8, so Cut is 9: Status "OK", Body
// "line1". A one-line reply is all Status; a blank one leaves both empty.
void SplitReply(std::string Reply, const std::string& Command, std::string& Status, std::string& Body) {
  RemoveAll(Reply, Command + "\r\n");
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
  EndAbandonedUpload();
  S.ReplyState = kReplyCommand;
  // CollectBlockingReply appends to Reply, so text left from before would end up in this command's
  // Body.
  S.Reply.clear();
  if (S.NewFMMode)
    CollectBlockingReply(Command, Command.starts_with("AT+FSDL"));
  else
    CollectOverlappedReply(Command);
  S.ReplyState = kReplyIdle;
  SplitReply(S.Reply, Command, Status, Body);
  // Reply stays filled after the call, without the status line: AddReplyEntries parses the listing
  // from it.
  S.Reply = Body;
}
