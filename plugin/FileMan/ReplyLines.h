// SPDX-License-Identifier: GPL-2.0-or-later
// Reply lines in both port modes: their tidying, the unsolicited result
// codes set aside between them, and the reply's activity clock.
#pragma once

#include <string>
#include <string_view>

// Removes leading and trailing characters with codes 0..32.
std::string TrimText(std::string_view Text);
// Removes every occurrence of What from Text.
void RemoveAll(std::string& Text, std::string_view What);
// True for a final line that ends an exchange as failed.
bool IsErrorStatusLine(std::string_view Line);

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

// The answer prefix of Command ("+CREG:" for AT+CREG?); empty for a command
// that is no AT+ one.
std::string AnswerPrefix(const std::string& Command);
// Lines that begin with Prefix belong to the reply of the exchange that is
// open, whatever the table of codes says; set as each exchange begins.
void SetExchangePrefix(std::string Prefix);

// LastActivity := now.
void MarkActivity();
// More than ReplyTimeout seconds since LastActivity.
bool ReplyTimedOut();

// Title of the progress reports while a folder is listed.
inline constexpr char kListingTitle[] = "Получение списка файлов";
// Their source, in the user's language; they have no target, which tells
// them from a transfer's (whose source and target are both set or both empty).
std::string ListingProgressSource();
// Progress := Progress + 1 (0 after 100), reported with kListingTitle.
void ListingProgressTick();
