// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/Translation.h"

#include <atomic>

namespace platform {

namespace {
std::atomic<TextLookup> CurrentLookup{nullptr};
}

void SetTextLookup(TextLookup Lookup) { CurrentLookup.store(Lookup); }

std::string Translate(const char* Context, const char* Source) {
  const TextLookup Lookup = CurrentLookup.load();
  return Lookup ? Lookup(Context, Source) : std::string(Source);
}

}  // namespace platform
