// SPDX-License-Identifier: GPL-2.0-or-later
#include "FileMan/PhoneNames.h"

#include "platform/CodePage.h"

namespace {

// Fits PC file names to the phone's byte limits and builds the names used when a Java suite is
// uploaded. FitPhoneName and FitSuiteName share FitName, and PhoneNameLength measures an unchanged
// name against the same LengthLimit. SuiteUploadName takes a name already fitted, adds the suite
// ending where it is absent and fits again; the Suffix it returns is what SuiteHostTarget takes to
// build the host path.
constexpr size_t kShortLimit = 28;  // melodies and suite names
constexpr size_t kLongLimit = 43;

size_t LengthLimit(bool Suite, std::string_view LoweredExt) {
  return Suite || LoweredExt == ".mmf" || LoweredExt == ".mel" || LoweredExt == ".mid" ? kShortLimit
                                                                                       : kLongLimit;
}

void ReplaceEach(std::string& Text, std::string_view Characters, char By) {
  for (char& C : Text)
    if (Characters.find(C) != std::string_view::npos) C = By;
}

std::string FitName(const std::string& Name, bool SuiteRules) {
  const size_t Dot = Name.rfind('.');
  const std::string RawExt = Dot == std::string::npos ? std::string() : Name.substr(Dot);
  std::string Ext = platform::Utf8Lower(RawExt);
  // Cut by the raw extension's size, since lowering Unicode letters can change their byte count.
  std::string Base = Name.substr(0, Name.size() - RawExt.size());

  const bool Suite = Base.ends_with(kSuiteEnding);
  // Set aside before shortening, so that a cut cannot damage the ending.
  if (Suite) Base.resize(Base.size() - kSuiteEnding.size());

  if (SuiteRules) ReplaceEach(Base, " ", '_');
  // Only the last dot survives: the base "Game.new" of "Game.new.jar" becomes "Game_new".
  ReplaceEach(Base, "\\/:.", '_');
  ReplaceEach(Ext, "\\/:?*", '_');

  const size_t Limit = LengthLimit(Suite, Ext);
  if (Ext.size() > Limit) {
    // The extension alone is too long: nothing is left of the base.
    Base.clear();
    Ext = platform::Utf8CutToBytes(Ext, Limit);
  } else {
    // The test above keeps this subtraction from wrapping. A suite with ".jad" has 28 - 4 = 24
    // bytes for its base, and the ending then comes on top.
    Base = platform::Utf8CutToBytes(Base, Limit - Ext.size());
  }
  if (Suite) Base += kSuiteEnding;
  return Base + Ext;
}

}  // namespace

TPhoneNameLength PhoneNameLength(std::string_view Name) {
  const size_t Dot = Name.rfind('.');
  const std::string_view Ext = Dot == std::string_view::npos ? std::string_view() : Name.substr(Dot);
  const bool Suite = Name.substr(0, Name.size() - Ext.size()).ends_with(kSuiteEnding);
  // "My_Game_suite.jad" counts 17 - 6 = 11 bytes against a limit of 28.
  return {Name.size() - (Suite ? kSuiteEnding.size() : 0),
          LengthLimit(Suite, platform::Utf8Lower(std::string(Ext)))};
}

std::string FitPhoneName(const std::string& Name) { return FitName(Name, false); }

std::string FitSuiteName(const std::string& Name) { return FitName(Name, true); }

bool IsSuiteExtension(std::string_view LoweredExt) { return LoweredExt == ".jad" || LoweredExt == ".jar"; }

bool HasSuiteEnding(std::string_view Base) {
  return platform::Utf8Length(Base) > 5 && Base.ends_with(kSuiteEnding);
}

std::string WithSuiteEnding(std::string_view Base) {
  return std::string(Base) + (HasSuiteEnding(Base) ? "" : std::string(kSuiteEnding));
}

TSuiteUploadName SuiteUploadName(const std::string& FittedName, const std::string& SourceExt) {
  std::string Base = FittedName.substr(0, FittedName.rfind('.'));  // npos keeps it whole
  TSuiteUploadName Result;
  if (!HasSuiteEnding(Base)) {
    // Set only when the ending is added here, so an ending the name already had is not doubled in
    // the host path.
    Result.Suffix = kSuiteEnding;
    Base += Result.Suffix;
  }
  // The second fitting is needed because the ending lowers the limit from 43 to 28: a 39-byte base
  // before ".jad" is now cut to at most 24.
  Result.PhoneName = FitSuiteName(Base + SourceExt);
  return Result;
}

std::string SuiteHostTarget(const std::string& RemoteName, const std::string& Suffix,
                            const std::string& SourceExt) {
  const size_t Separator = RemoteName.find_last_of("/\\");
  const size_t NameStart = Separator == std::string::npos ? 0 : Separator + 1;
  size_t Dot = RemoteName.rfind('.');
  // A dot in a folder part is no extension: "/a.b/Game" is kept whole before Suffix and SourceExt
  // are added.
  if (Dot == std::string::npos || Dot < NameStart) Dot = RemoteName.size();
  return RemoteName.substr(0, Dot) + Suffix + SourceExt;
}
