// SPDX-License-Identifier: GPL-2.0-or-later
// The checks a game passes before it is sent to a phone or put into a
// catalogue: the .jar is as large as its .jad says, the .jad and the
// manifest name the same suite, the phone runs the profile and
// configuration the suite needs, and the file name reaches the phone as it
// stands.  Problems are data; each host words them in its own language.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "games/Descriptor.h"

namespace games {

enum class TProblemKind {
  Unreadable,                // Text: the reader's error
  MissingKey,                // Key, In
  JarSizeNotNumber,          // Text: the value
  JarSizeMismatch,           // Actual: the .jar's size, Declared: MIDlet-Jar-Size
  Disagree,                  // Key, Declared: the .jad's value, Actual: the manifest's
  ProfileUnsupported,        // Declared: the suite's, Actual: the phone's, Text: the model
  ConfigurationUnsupported,  // the same for the configuration
  NameDoesNotFit,            // Declared: the name, Actual: the name the phone would store
};

enum class TWhere { Jad, Manifest, Either };

struct TProblem {
  TProblemKind Kind;
  std::string Key, Declared, Actual, Text;
  TWhere In = TWhere::Jad;
};

// What a game's descriptors say, the .jad's value first.
struct TGameFacts {
  std::string Name, Vendor, Version, Description, Icon, Profile, Configuration;
};

struct TGameCheck {
  std::optional<TDescriptor> Jad, Manifest;
  std::vector<TProblem> Problems;

  bool Passed() const { return Problems.empty(); }
  TGameFacts Facts() const;
};

// Reads the suite's .jad and manifest; Problems holds only what could not
// be read.
TGameCheck ReadGame(const std::string& jadPath, const std::string& jarPath);

// Checks the suite jadPath + jarPath for a phone of `model` (the AT+CGMM
// text; an empty or unknown model skips the profile checks) that receives
// it under PhoneSuitePath(fileBase, ".jad"/".jar").
TGameCheck CheckGame(const std::string& jadPath, const std::string& jarPath, std::string_view model,
                     std::string_view fileBase);

// The name check alone: the problem when PhoneSuitePath's name
// would be stored on the phone under another name.
std::optional<TProblem> PhoneNameProblem(std::string_view fileBase);

// The phone path a catalogue game's file goes to: "/java/" + fileBase with
// the suite ending + ext (".jad", ".jar").
std::string PhoneSuitePath(std::string_view fileBase, std::string_view ext);

// One line of English text per problem ("the .jar has 600 bytes, ...").
std::string DescribeProblem(const TProblem& p);

}  // namespace games
