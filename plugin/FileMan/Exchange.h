// The AT command exchange: one command out, its reply split into a status
// line and a body, in either port mode.
#pragma once

#include <string>
#include <string_view>

// Blocking mode: the longest silence before a reply line, counted per line.
inline constexpr int kLineTimeoutMs = 5000;
// Sends Command + CR LF and splits the reply into its last line (Status) and
// the text before it (Body). Status is "OK", the phone's error line,
// "TIMEOUT" after silence or "DISCONNECT" when the phone hung up.
void ExecCommand(const std::string& Command, std::string& Status, std::string& Body);
// Bytes as they are, in either mode; they go into the protocol trace unless
// the caller traced them as a block (porttrace::BlockWrite).
void SendBytes(std::string_view Bytes);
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
void SplitReply(std::string Reply, const std::string& Command, std::string& Status, std::string& Body);
// Removes leading and trailing characters with codes 0..32.
std::string TrimText(std::string_view Text);
// Removes every occurrence of What from Text.
void RemoveAll(std::string& Text, std::string_view What);

// Unsolicited result codes: lines a phone sends of its own accord (a call
// rings, an SMS arrives, the network changes), never part of a reply.
// How many lines, Line first, such a code takes (0: Line is none): +CMT,
// +CBM and +CDS in PDU form carry a second line. A line that begins with the
// answer prefix of the command of the exchange ("+CREG:" for AT+CREG?)
// belongs to its reply.
int UnsolicitedLines(std::string_view Line);
// Removes the noise bytes (0x00, 0xFF) that phones send when the port
// opens from the start of a reply line.
void DropLineNoise(std::string& Line);
// The blocking port's line sieve: tidies Line and sets unsolicited codes
// aside.
int SieveReplyLine(std::string& Line);
// Cuts the first reply line of Text (through its CR LF) into Line, tidied,
// setting aside the unsolicited codes before it; false while no complete
// reply line is there (a code whose lines have not all come stays in Text).
bool CutReplyLine(std::string& Text, std::string& Line);
// Removes line ends and complete unsolicited codes from the front of Text;
// false while Text begins with a code whose lines have not all come.
bool SetAsideUnsolicited(std::string& Text);
// The value of an identity reply (AT+CGMM, AT+CGSN, ...): Body without the
// command's answer prefix ("+CGMM: SGH-X100") and enclosing quotes.
std::string IdentityValue(const std::string& Command, const std::string& Body);

// Title and source of the progress reports while a folder is listed.
inline constexpr char kListingTitle[] = "Получение списка файлов";
// Progress := Progress + 1 (0 after 100), reported with kListingTitle.
void ListingProgressTick();
