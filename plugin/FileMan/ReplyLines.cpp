// SPDX-License-Identifier: GPL-2.0-or-later
// Reply lines: their tidying, the unsolicited result codes set aside
// between them, and the reply's activity clock, for both port modes.
#include "FileMan/ReplyLines.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "FileMan/State.h"
#include "PortTrace.h"
#include "platform/Clock.h"
#include "platform/Translation.h"

namespace {

// The answer prefix of the command of the exchange ("+CREG:" for AT+CREG?):
// lines that begin with it are its reply, whatever the table below says.
std::string ExchangePrefix;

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

}  // namespace

std::string AnswerPrefix(const std::string& Command) {
  if (!Command.starts_with("AT+")) return {};
  return Command.substr(2, Command.find_first_of("=?") - 2) + ":";
}

void SetExchangePrefix(std::string Prefix) { ExchangePrefix = std::move(Prefix); }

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

void MarkActivity() { FMState.LastActivity = platform::MonotonicMs(); }

bool ReplyTimedOut() {
  return platform::MonotonicMs() - FMState.LastActivity > int64_t{FMState.ReplyTimeout} * 1000;
}

void ListingProgressTick() {
  TFileManState& S = FMState;
  if (++S.Progress > 100) S.Progress = 0;
  ReportProgress(kListingTitle, ListingProgressSource(), "", S.Progress);
}

std::string ListingProgressSource() { return platform::Translate("FileMan", "Получение списка файлов"); }
