// SPDX-License-Identifier: GPL-2.0-or-later
// Texts shown to the user are written in Russian and looked up in the chosen
// language when they are shown. Code without Qt (the plug-in's protocol
// floors) marks them with Translate("Context", "текст"); lupdate finds these
// calls as it finds tr(). Until a lookup is set, every text stays Russian.
#pragma once

#include <string>

namespace platform {

using TextLookup = std::string (*)(const char* Context, const char* Source);

// The lookup the host part of the library sets once it has chosen a language.
void SetTextLookup(TextLookup Lookup);
std::string Translate(const char* Context, const char* Source);

}  // namespace platform
