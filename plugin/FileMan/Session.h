// The phone session: the port of the chosen mode, the connect sequence and
// tearing the session down.
#pragma once

#include <cstdint>

// 0 ready, 1 port not opened, 2 phone silent, 4 model not supported.
uint8_t OpenPhoneSession();
void ClosePhoneSession();
void ReleaseSession();
// True when the port of the session reports that the phone hung up.
bool PortLost();
