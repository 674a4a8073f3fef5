// SPDX-License-Identifier: GPL-2.0-or-later
// Replies with unsolicited result codes between their lines, in both port
// modes: the exchange must give the same status and body as for the reply
// without them, wherever the codes fall and however the bytes are cut.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "fuzz/PhoneLine.h"
#include "tools/phone-sim/PhoneSim.h"

namespace {

struct Outcome {
  std::string status, body;
  bool connected;
};

Outcome Exchange(bool overlapped, size_t chunk, const std::string& command, std::string_view reply) {
  Outcome o;
  fuzz::WithReplyOnLine(overlapped, chunk, reply, [&] { ExecCommand(command, o.status, o.body); });
  o.connected = FMState.Connected;
  FUZZ_CHECK(FMState.ReplyState == kReplyIdle);
  FMState.Reply.clear();
  return o;
}

}  // namespace

// First byte: bit 0 overlapped mode, bit 1 a listing command, bits 2-7 the
// chunk size less one; the next four: the seed that picks where codes go and
// which; the rest is what the phone sends for the command.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  const uint8_t flags = data[0];
  const uint32_t seed = data[1] | data[2] << 8 | data[3] << 16 | uint32_t{data[4]} << 24;
  const std::string reply(fuzz::AsText(data + 5, size - 5));
  const std::string command = (flags & 2) ? "AT+FSDL=\"/a/java\"" : "AT+CGMM";
  // Only replies of whole lines none of which is a code itself (a phone
  // puts a code between lines, never into one), with nothing after the
  // line that ends them.
  if (!reply.empty() && !reply.ends_with("\r\n")) return 0;
  std::vector<std::string> lines;
  for (size_t at = 0; at < reply.size();) {
    const size_t end = reply.find("\r\n", at);
    lines.push_back(reply.substr(at, end - at));
    at = end + 2;
  }
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.find_first_of("\r\n") != std::string::npos || UnsolicitedLines(line) != 0) return 0;
    std::string tidy = line;
    DropLineNoise(tidy);
    tidy = TrimText(tidy);
    // (A page's end mark is looked for at the end of what has come.)
    const bool ends =
        tidy.ends_with("OK") || tidy.find("#OK#") != std::string::npos || IsErrorStatusLine(tidy);
    if (ends && i + 1 < lines.size()) return 0;
  }

  std::mt19937 pick(seed);
  std::string chatty;
  for (size_t i = 0; i <= lines.size(); ++i) {
    if (pick() % 3 == 0)
      chatty += phonesim::kStandardCodes[pick() % phonesim::kStandardCodes.size()] + "\r\n";
    if (i < lines.size()) chatty += lines[i] + "\r\n";
  }
  if (chatty.size() > fuzz::BlockingLine::kMaxBytes) return 0;

  const bool overlapped = flags & 1;
  const size_t chunk = (flags >> 2) + 1u;
  const Outcome plain = Exchange(overlapped, chunk, command, reply);
  const Outcome withCodes = Exchange(overlapped, chunk, command, chatty);
  FUZZ_CHECK(withCodes.status == plain.status);
  FUZZ_CHECK(withCodes.body == plain.body);
  FUZZ_CHECK(withCodes.connected == plain.connected);
  // The same body as without the codes holds none of them (the reply's own
  // bytes may still spell one out across a stripped echo).
  return 0;
}
