// The phone session: the port of the chosen mode, the connect sequence and
// tearing the session down.
#pragma once

#include <cstdint>
#include <string>

// 0 ready, 1 port not opened, 2 phone silent, 4 model not supported.
uint8_t OpenPhoneSession();
void ClosePhoneSession();
void ReleaseSession();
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
