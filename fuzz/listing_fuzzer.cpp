// SPDX-License-Identifier: GPL-2.0-or-later
// Folder listings in both port modes: the AT+FSDI and AT+FSDL replies, fed
// as the port delivers them, turned into a cached listing by ListFolder; and
// ReplyField on the raw lines.
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "fuzz/PhoneLine.h"

namespace {

const char kModel[] =
    "<filemanager model=\"SGH-X100\">\r\n"
    "<dir name=\"/\" alias=\"/a\">\r\n"
    "<dir name=\"/java\" alias=\"/a/java\" compile=\"suitesList.utf\">\r\n"
    "</filemanager>\r\n";

}  // namespace

// First byte: bit 0 overlapped mode, bit 1 PIMS&FM mode (AT+FSDI first),
// bits 2-7 the chunk size less one; the rest is what the phone sends.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t flags = data[0];
  const std::string_view reply = fuzz::AsText(data + 1, size - 1);

  // A field is a piece of the line; a quoted one keeps the blanks of the name.
  const std::string line(reply.substr(0, 512));
  for (int n = 0; n < 8; ++n) FUZZ_CHECK(line.find(ReplyField(line, n)) != std::string::npos);

  FMState.ModelFile = SplitModelText(kModel);
  FMState.ModelName = "SGH-X100";
  FMState.PIMS = flags & 2;
  FUZZ_CHECK(FindModelSection());
  FMState.ListingCache.clear();
  FMState.Listing = nullptr;
  FMState.CurrentPath = "/java";
  TListing* listing = fuzz::WithReplyOnLine(flags & 1, (flags >> 2) + 1u, reply, [] { return ListFolder(); });
  FUZZ_CHECK(FMState.ReplyState == kReplyIdle);
  FUZZ_CHECK(!FMState.Busy);
  FUZZ_CHECK(FMState.Reply.empty());
  FUZZ_CHECK(listing == FindCachedListing());
  // Every listed name is one a host can hold, and it leads back to the phone's.
  if (listing)
    for (const TListEntry& e : listing->Items) {
      FUZZ_CHECK(!e.Name.empty() && e.Name != "." && e.Name != "..");
      FUZZ_CHECK(e.Name.find_first_of("/\\") == std::string::npos);
      FUZZ_CHECK(PcEntryName(PhoneEntryName(e.Name)) == e.Name);
    }
  FMState.ListingCache.clear();
  FMState.Listing = nullptr;
  return 0;
}
