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
// The status of a blocking exchange whose reply stopped short: "DISCONNECT"
// when the phone hung up (the session is then no longer connected), else
// "TIMEOUT".
std::string LostOrTimedOut();
