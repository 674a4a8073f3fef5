// SPDX-License-Identifier: GPL-2.0-or-later
// The AT command exchange: one command out, its reply split into a status
// line and a body, in either port mode.
#pragma once

#include <cstdint>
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
// Splits a collected reply into Status and Body (echo removal included).
void SplitReply(std::string Reply, const std::string& Command, std::string& Status, std::string& Body);
// The value of an identity reply (AT+CGMM, AT+CGSN, ...): Body without the
// command's answer prefix ("+CGMM: SGH-X100") and enclosing quotes.
std::string IdentityValue(const std::string& Command, const std::string& Body);

// Work that an upper unit leaves and that must end before the next exchange
// opens (an upload the host stopped, which the phone still takes as data):
// the unit that may leave it sets Gate, and every exchange passes it first.
using TExchangeGate = void (*)();
void SetExchangeGate(TExchangeGate Gate);
// Runs the gate set; nothing when none is.
void PassExchangeGate();
// Waits, sending nothing, for the phone's line ("OK" or an error) that ends
// an upload it is still taking; false when GiveUpAt came first or the line
// went.
bool AwaitPhoneDropsUpload(int64_t GiveUpAt);
