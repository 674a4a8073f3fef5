// SPDX-License-Identifier: GPL-2.0-or-later
// Reply collecting on the overlapped port, inside the waiting thread's
// message pump.
#pragma once

#include <cstdint>
#include <string_view>

// The overlapped port's receive handler; runs inside the caller's message pump.
void OnPortData(const uint8_t* Data, uint16_t Len);
// What takes the chunks while a transfer's data are awaited (ReplyState
// kReplyRead or kReplyWrite): the transfer unit sets its own before it
// enters that state, so that this floor knows no transfer.
using TChunkHandler = void (*)(std::string_view Chunk);
void SetChunkHandler(uint8_t ReplyState, TChunkHandler Handler);
// Drops the start of a reply line kept from the chunks before; called as
// each exchange begins.
void ForgetPartialLine();
// Sends Text on the overlapped port as it is (nothing without a port).
void WriteOverlapped(std::string_view Text);

enum class TWaitEnd {
  Done,    // the collector went idle: the reply is complete
  Silent,  // the phone stayed silent longer than ReplyTimeout
  Lost,    // the port reported that the phone hung up; Connected is now false
  NoPort,  // no port open (Connected false)
};
// Pumps messages while a reply is awaited, sleeping until a chunk arrives or
// the time limit passes (and between paints when a toolkit is pumped).
TWaitEnd WaitOverlappedReply();
