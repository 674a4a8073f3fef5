// SPDX-License-Identifier: GPL-2.0-or-later
// Phone file names: a PC file name made to fit the phone's rules, and the
// "_suite" ending by which the phone's suite registry recognises Java suites.
//
// Names are UTF-8. Lengths are counted in UTF-8 bytes, shortening removes
// whole characters, and the extension (from the last "." to the end, the "."
// included) is lowered on Unicode characters.
#pragma once

#include <string>
#include <string_view>

// The text before a suite file's extension.
inline constexpr std::string_view kSuiteEnding = "_suite";

// Whether a base (a file name without its extension) carries the suite
// ending already: it ends in "_suite" and is longer than five characters.
bool HasSuiteEnding(std::string_view Base);
// Base with the suite ending, added unless it carries it already.
std::string WithSuiteEnding(std::string_view Base);

// The fitted form of a file name (no folder part):
// - the extension is lowered; "\", "/", ":", "?" and "*" in it become "_";
// - a base ending in "_suite" is a suite name: the ending is set aside and
//   added back at the end;
// - "\", "/", ":" and "." in the base become "_";
// - the base loses characters from its end until base + extension fit in
//   28 bytes (extensions .mmf, .mel, .mid, and suite names, counted without
//   the ending) or 43 bytes (all others).
// An extension that alone exceeds the limit is itself cut, on whole
// characters, to the limit, and the base is dropped: "x." followed by 50
// letters gives "." followed by 42 of them. The result never exceeds the
// limit (plus the "_suite" ending of a suite name).
std::string FitPhoneName(const std::string& Name);

// What the phone's length limit makes of a name kept as it is (no folder
// part): Limit is 28 bytes for the extensions .mmf, .mel, .mid and for suite
// names, 43 for all others; Bytes is the name's length in UTF-8 bytes, a
// suite name's "_suite" ending not counted. The name fits when Bytes <= Limit.
struct TPhoneNameLength {
  size_t Bytes;
  size_t Limit;
};
TPhoneNameLength PhoneNameLength(std::string_view Name);

// FitPhoneName, with every blank of the base first made "_".
std::string FitSuiteName(const std::string& Name);

// True for the extensions of Java suite files, ".jad" and ".jar" (lowered).
bool IsSuiteExtension(std::string_view LoweredExt);

// The phone name of a Java suite file being uploaded.
struct TSuiteUploadName {
  std::string PhoneName;  // the name to write on the phone
  std::string Suffix;     // "_suite" when the ending was added, else empty
};
// FittedName is FitPhoneName of the host's name, SourceExt the lowered
// extension of the host's name (".jad" or ".jar"). The base of FittedName
// gets the "_suite" ending unless it is longer than five characters and ends
// in it; the result is FitSuiteName(base + SourceExt).
// "My Game.jad" -> FitPhoneName "My Game.jad" -> "My_Game_suite.jad", "_suite".
TSuiteUploadName SuiteUploadName(const std::string& FittedName, const std::string& SourceExt);

// The host's target path as the upload reports it when it stops before
// writing: RemoteName (folder part included, unfitted) without its extension,
// followed by Suffix and SourceExt. "/java/Game.new.JAR" with "_suite" and
// ".jar" gives "/java/Game.new_suite.jar". Folder parts may use "/" or "\".
std::string SuiteHostTarget(const std::string& RemoteName, const std::string& Suffix,
                            const std::string& SourceExt);
