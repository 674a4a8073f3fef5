// SPDX-License-Identifier: GPL-2.0-or-later
// The session's port: opening it in the chosen mode, and what became of
// its line.
#pragma once

#include <string>

// The COM number of the session (FMState.COMPort) as text.
std::string PortNumber();
// Opens the port of the chosen mode at COM<COMPort>; false with errno set
// when it did not open.
bool OpenSessionPort();
// True when the port of the session reports that the phone hung up.
bool PortLost();
// Called once the port reports the line lost: tells a pulled cable (the
// device, or the link the port setting names, is gone) from a hang-up.
void NoteLineLost();
// True when the last line lost was a pulled cable; kept while connects find
// no device, until one finds the phone again through the same port setting.
bool PhoneUnplugged();
// The text the plug-in's hosts get with FS_MSG_DISCONNECT after a pulled
// cable (else "DISCONNECT").
inline constexpr char kUnpluggedEvent[] = "DISCONNECT UNPLUGGED";
// The status of a blocking exchange whose reply stopped short: "DISCONNECT"
// when the phone hung up (the session is then no longer connected), else
// "TIMEOUT".
std::string LostOrTimedOut();
