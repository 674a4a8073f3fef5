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

// Title and source of the progress reports while a folder is listed.
inline constexpr char kListingTitle[] = "Получение списка файлов";
// Progress := Progress + 1 (0 after 100), reported with kListingTitle.
void ListingProgressTick();
