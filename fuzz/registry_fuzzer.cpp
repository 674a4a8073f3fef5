// SPDX-License-Identifier: GPL-2.0-or-later
// The Java suite registry: records parsed from the phone's bytes, built back
// to the same bytes, and the choice of entries against a folder listing.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "FileMan/FileMan.h"
#include "FileMan/SuiteRegistry.h"
#include "fuzz/FuzzSupport.h"

// A folder listing (count, then name and size per entry), the keep switch,
// then the registry's bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  TListing listing;
  for (int n = in.ConsumeIntegralInRange(0, 12); n > 0; --n) {
    std::string name = in.ConsumeRandomLengthString(60);
    listing.Add(std::move(name), in.ConsumeIntegralInRange<int32_t>(-1, 3));
  }
  const bool keep = in.ConsumeBool();
  const std::string bytes = in.ConsumeRemainingBytesAsString();

  const std::vector<std::string> present = ParseSuiteRegistry(bytes);
  // The records taken are the leading records of the bytes, unchanged.
  const std::string rebuilt = BuildSuiteRegistry(present);
  FUZZ_CHECK(rebuilt.size() <= kRegistryReadLimit);
  FUZZ_CHECK(std::string_view(bytes).starts_with(rebuilt));
  FUZZ_CHECK(ParseSuiteRegistry(rebuilt) == present);

  const std::vector<std::string> suites = SuitesInListing(listing);
  const std::vector<std::string> chosen = ChooseRegistryEntries(present, listing, keep);
  for (const std::string& entry : chosen) {
    const bool kept = keep && std::find(present.begin(), present.end(), entry) != present.end() &&
                      RegistryEntryStays(entry, listing);
    const bool suite = std::find(suites.begin(), suites.end(), entry) != suites.end();
    FUZZ_CHECK(kept || suite);
  }
  for (const std::string& suite : suites)
    FUZZ_CHECK(std::find(chosen.begin(), chosen.end(), suite) != chosen.end());
  return 0;
}
