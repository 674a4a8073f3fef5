// The AT command exchange: one command out, its reply split into a status
// line and a body. The blocking mode reads lines itself; the overlapped mode
// leaves the collecting to OnPortData.
#include "FileMan/Exchange.h"

#include <algorithm>
#include <iterator>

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

// The answer prefix of the command of the exchange ("+CREG:" for AT+CREG?):
// lines that begin with it are its reply, whatever the table below says.
std::string ExchangePrefix;

std::string AnswerPrefix(const std::string& Command) {
  if (!Command.starts_with("AT+")) return {};
  return Command.substr(2, Command.find_first_of("=?") - 2) + ":";
}

// Unsolicited result codes of one line (3GPP TS 27.007 and 27.005): calls,
// messages, cell broadcasts, registration, indicators, supplementary
// services, USSD, packet domain events, time zone, call meter.
constexpr std::string_view kOneLineCodes[] = {
    "+CRING:", "+CLIP:", "+CCWA:", "+CMTI:", "+CDSI:", "+CBMI:",   "+CREG:",   "+CGREG:",
    "+CEREG:", "+CIEV:", "+CKEV:", "+CDEV:", "+CTEV:", "+CUSD:",   "+CSSI:",   "+CSSU:",
    "+CGEV:",  "+CTZV:", "+CTZE:", "+CCCM:", "+CALV:", "+CUUS1I:", "+CUUS1U:",
};
// Codes whose line is followed by one more: the message or its PDU.
constexpr std::string_view kTwoLineCodes[] = {"+CMT:", "+CBM:"};
// Codes without a colon.
constexpr std::string_view kBareCodes[] = {"RING", "+CCWV"};
// +CDS: one line with the report's fields, or its length and a PDU line.
constexpr std::string_view kStatusReport = "+CDS:";

constexpr std::string_view kNoiseBytes{"\x00\xFF", 2};
// A code's name is at most this long: only that much of a line is looked at
// before it is known to be one, so no file data is searched.
constexpr size_t kLongestName = 8;

template <size_t N>
bool Listed(const std::string_view (&Table)[N], std::string_view Name) {
  return std::find(std::begin(Table), std::end(Table), Name) != std::end(Table);
}

// The end of the line that begins at From: the position after its CR and
// the byte after that, or npos while it has not come whole.
size_t NextLineAt(std::string_view Text, size_t From) {
  const size_t Cr = Text.find('\r', From);
  return Cr == std::string_view::npos || Cr + 1 >= Text.size() ? std::string_view::npos : Cr + 2;
}

// The lines that the code at the front of Text takes: 0 when the front names
// no code (only its first kLongestName bytes are looked at), else 1 or 2.
int CodeLinesAt(std::string_view Text) {
  Text.remove_prefix(std::min(Text.find_first_not_of(kNoiseBytes), Text.size()));
  const std::string_view Head = Text.substr(0, kLongestName + 1);
  for (std::string_view Bare : kBareCodes)
    if (Head.starts_with(Bare) && (Head.size() == Bare.size() || Head[Bare.size()] == '\r')) return 1;
  const size_t Colon = Head.find(':');
  if (!Head.starts_with('+') || Colon == std::string_view::npos) return 0;
  const std::string_view Name = Head.substr(0, Colon + 1);
  if (Name == ExchangePrefix) return 0;
  if (Listed(kOneLineCodes, Name)) return 1;
  if (Listed(kTwoLineCodes, Name)) return 2;
  if (Name != kStatusReport) return 0;
  const std::string_view First = Text.substr(0, std::min(Text.find('\r'), Text.size()));
  return First.find(',') == std::string_view::npos ? 2 : 1;
}

// The length of the unsolicited code at the front of Text through its last
// line end; 0 when the front is no code, npos while its lines have not all
// come.
size_t UnsolicitedSpan(std::string_view Text) {
  const int Lines = CodeLinesAt(Text);
  size_t End = 0;
  for (int i = 0; i < Lines && End != std::string_view::npos; ++i) End = NextLineAt(Text, End);
  return End;
}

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

std::string TrimText(std::string_view Text) {
  auto Blank = [](char C) { return static_cast<unsigned char>(C) <= 32; };
  while (!Text.empty() && Blank(Text.front())) Text.remove_prefix(1);
  while (!Text.empty() && Blank(Text.back())) Text.remove_suffix(1);
  return std::string(Text);
}

void RemoveAll(std::string& Text, std::string_view What) {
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

int UnsolicitedLines(std::string_view Line) { return CodeLinesAt(Line); }

void DropLineNoise(std::string& Line) { Line.erase(0, Line.find_first_not_of(kNoiseBytes)); }

int SieveReplyLine(std::string& Line) {
  DropLineNoise(Line);
  return UnsolicitedLines(Line);
}

bool CutReplyLine(std::string& Text, std::string& Line) {
  for (;;) {
    const size_t Span = UnsolicitedSpan(Text);
    if (Span == std::string::npos) return false;
    if (Span == 0) break;
    porttrace::SetAside(std::string_view(Text).substr(0, Span));
    Text.erase(0, Span);
  }
  const size_t Next = NextLineAt(Text, 0);
  if (Next == std::string::npos) return false;
  Line = Text.substr(0, Next - 2);
  Text.erase(0, Next);
  DropLineNoise(Line);
  return true;
}

bool SetAsideUnsolicited(std::string& Text) {
  for (;;) {
    Text.erase(0, Text.find_first_not_of("\r\n"));
    const size_t Span = UnsolicitedSpan(Text);
    if (Span == std::string::npos) return false;
    if (Span == 0) return true;
    porttrace::SetAside(std::string_view(Text).substr(0, Span));
    Text.erase(0, Span);
  }
}

std::string IdentityValue(const std::string& Command, const std::string& Body) {
  std::string_view Value(Body);
  const std::string Prefix = AnswerPrefix(Command);
  if (!Prefix.empty() && Value.starts_with(Prefix)) Value.remove_prefix(Prefix.size());
  std::string Trimmed = TrimText(Value);
  if (Trimmed.size() >= 2 && Trimmed.front() == '"' && Trimmed.back() == '"')
    Trimmed = Trimmed.substr(1, Trimmed.size() - 2);
  return Trimmed;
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
  ForgetPartialLine();
  ExchangePrefix = AnswerPrefix(Command);
  SetLineSieve(SieveReplyLine);
  SendLine(Command);
}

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
  S.Reply.clear();
  if (S.NewFMMode)
    CollectBlockingReply(Command, Command.starts_with("AT+FSDL"));
  else
    CollectOverlappedReply(Command);
  S.ReplyState = kReplyIdle;
  SplitReply(S.Reply, Command, Status, Body);
  S.Reply = Body;
}
