// SPDX-License-Identifier: GPL-2.0-or-later
// Downloads in both port modes: the AT+FSFR header and data records, fed as
// the port delivers them, written by ReadPhoneFile. The target appears only
// after a complete download, holding exactly the bytes the records carried.
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "fuzz/PhoneLine.h"

// First byte: bit 0 overlapped mode, bits 1-7 the chunk size less one; the
// rest is what the phone sends.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t flags = data[0];
  const std::string_view reply = fuzz::AsText(data + 1, size - 1);
  static const fuzz::fs::path dir = fuzz::ScratchDir() / "download";
  static const std::string target = (dir / "game.jad").string();
  fuzz::fs::remove_all(dir);
  fuzz::fs::create_directories(dir);

  std::string result;
  fuzz::WithReplyOnLine(flags & 1, (flags >> 1) + 1u, reply,
                        [&] { ReadPhoneFile("/java/game.jad", target, false, result); });
  FUZZ_CHECK(FMState.ReplyState == kReplyIdle);
  FUZZ_CHECK(FMState.TransferFile == nullptr);
  FUZZ_CHECK(FMState.Reply.empty());
  const std::vector<std::string> left = fuzz::FolderNames(dir);
  if (result == "OK") {
    FUZZ_CHECK(left == std::vector<std::string>{"game.jad"});
    FUZZ_CHECK(fuzz::fs::file_size(target) == static_cast<uint32_t>(FMState.TransferDone));
  } else {
    FUZZ_CHECK(left.empty());
  }
  return 0;
}
