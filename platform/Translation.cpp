// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/Translation.h"

#include <atomic>

namespace platform {

namespace {
// Translates user texts through a replaceable function and fills in their numbered arguments. The
// pointer is atomic, so it can be set while other threads translate.
std::atomic<TextLookup> CurrentLookup{nullptr};
}

void SetTextLookup(TextLookup Lookup) { CurrentLookup.store(Lookup); }

std::string Translate(const char* Context, const char* Source) {
  // Loaded once, so the test and the call use the same function.
  const TextLookup Lookup = CurrentLookup.load();
  return Lookup ? Lookup(Context, Source) : std::string(Source);
}

std::string FormatText(std::string_view Text, std::initializer_list<std::string_view> Args) {
  std::string Out;
  Out.reserve(Text.size());
  for (size_t At = 0; At < Text.size(); ++At) {
    const char Next = At + 1 < Text.size() ? Text[At + 1] : '\0';
    // Args.size() stands for "no argument": with one argument, "%1" gives 0 and "%2" gives 1,
    // which is copied as text.
    const size_t Number = Next >= '1' && Next <= '9' ? static_cast<size_t>(Next - '1') : Args.size();
    if (Text[At] == '%' && Number < Args.size()) {
      Out += Args.begin()[Number];
      ++At;
    } else {
      Out += Text[At];
    }
  }
  return Out;
}

}  // namespace platform
