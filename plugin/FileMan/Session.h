// SPDX-License-Identifier: GPL-2.0-or-later
// The phone session: the connect sequence, tearing the session down, and
// the reset of the whole plug-in state.
#pragma once

#include <cstdint>

// 0 ready, 1 port not opened, 2 phone silent, 4 model not supported.
uint8_t OpenPhoneSession();
void ClosePhoneSession();
void ReleaseSession();
// Back to the state at load: the session and every port closed, FMState and
// SessionRecords as constructed, no hooks to the host. The unload and the
// tests start from here.
void ResetPluginState();
