// SPDX-License-Identifier: GPL-2.0-or-later
// A game picked on disk: a .jad with its .jar beside it (of the same name,
// or named by its MIDlet-Jar-URL when that is a plain file name), or a lone
// .jar whose manifest gives the descriptor.  The picked files are only read:
// a lone .jar's descriptor comes back as text.  Refusals are data; each host
// words them in its own language.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "games/Descriptor.h"
#include "games/GameCheck.h"

namespace games {

enum class TDiskRefusal {
  NotFound,    // no such file
  NotAFile,    // a folder or a device
  NotASuite,   // neither a .jad nor a .jar
  Unreadable,  // Problem: the .jad or the manifest cannot be read
  NoJar,       // Wanted: the names looked for beside the .jad; JarUrl: one that is no file name
  NotAMidlet,  // Problem: the manifest lacks a key every descriptor has
};

struct TDiskSuite {
  std::string Jad;        // the .jad on disk; empty for a lone .jar
  std::string Jar;        // the .jar on disk
  std::string MadeJad;    // a lone .jar's descriptor, made from its manifest
  std::string PhoneBase;  // the base of its names on the phone (PhoneSuitePath)
};

struct TDiskPick {
  std::optional<TDiskSuite> Suite;  // empty when refused
  TDiskRefusal Refusal = TDiskRefusal::NotFound;
  std::optional<TProblem> Problem;
  std::vector<std::string> Wanted;
  std::string JarUrl;
};

// What the file at `path` gives to install.  A .jar with a .jad of its name
// beside it is that .jad's suite.
TDiskPick PickDiskSuite(const std::string& path);

// A descriptor for a .jar: the MIDlet-* and MicroEdition-* attributes of its
// manifest, then MIDlet-Jar-URL and MIDlet-Jar-Size; CR LF line ends.
std::string DescriptorFromManifest(const TDescriptor& manifest, std::string_view jarUrl,
                                   std::uint64_t jarSize);

// The base of the phone names of a PC file whose name without its extension
// is `stem`: fitted to the phone's rules, so that the name check passes.
std::string PhoneBaseOf(std::string_view stem);

}  // namespace games
