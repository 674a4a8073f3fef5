// SPDX-License-Identifier: GPL-2.0-or-later
// The command exchange in both port modes: a phone reply, fed as the port
// delivers it, collected by ExecCommand and split into status and body.
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "fuzz/PhoneLine.h"

// First byte: bit 0 overlapped mode, bit 1 a listing command, bits 2-7 the
// chunk size less one; the rest is what the phone sends.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t flags = data[0];
  const std::string_view reply = fuzz::AsText(data + 1, size - 1);
  const std::string command = (flags & 2) ? "AT+FSDL=\"/a/java\"" : "AT+CGMM";
  std::string status, body;
  fuzz::WithReplyOnLine(flags & 1, (flags >> 2) + 1u, reply, [&] { ExecCommand(command, status, body); });
  FUZZ_CHECK(FMState.ReplyState == kReplyIdle);
  FUZZ_CHECK(!FMState.Busy);
  FUZZ_CHECK(status.find_first_of("\r\n") == std::string::npos);
  FUZZ_CHECK(fuzz::Trimmed(status) && fuzz::Trimmed(body));
  FUZZ_CHECK(FMState.Reply == body);
  // A reply that ended without its final line is reported as such.
  if (!FMState.Connected) FUZZ_CHECK(status == "DISCONNECT");
  FMState.Reply.clear();
  return 0;
}
