// SPDX-License-Identifier: GPL-2.0-or-later
// Texts shown to the user are written in Russian and looked up in the chosen
// language when they are shown. Code without Qt (the plug-in's protocol
// floors) marks them with Translate("Context", "текст"); lupdate finds these
// calls as it finds tr(). Until a lookup is set, every text stays Russian.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace platform {

using TextLookup = std::string (*)(const char* Context, const char* Source);

// The lookup the host part of the library sets once it has chosen a language.
void SetTextLookup(TextLookup Lookup);
std::string Translate(const char* Context, const char* Source);

// Text with every %1 … %9 replaced by the argument of that number, in one
// pass (an argument's own "%1" stays as it is); a number without an argument
// stays too. A sentence is translated whole and its pieces put in after.
std::string FormatText(std::string_view Text, std::initializer_list<std::string_view> Args);

}  // namespace platform
