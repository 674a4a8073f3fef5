// SPDX-License-Identifier: GPL-2.0-or-later
#include "games/GameCheck.h"

#include <sys/stat.h>

#include "FileMan/PhoneNames.h"
#include "games/PhoneProfiles.h"

namespace games {

namespace {

// The attributes that must read the same in the .jad and the manifest.
constexpr std::string_view kIdentity[] = {"MIDlet-Name", "MIDlet-Vendor", "MIDlet-Version"};

// Either leaves the switch by break and shares the final return with a value outside the enum, so
// every path returns text.
const char* WhereText(TWhere w) {
  switch (w) {
    case TWhere::Jad:
      return "the .jad";
    case TWhere::Manifest:
      return "the manifest";
    case TWhere::Either:
      break;
  }
  return "the .jad or the manifest";
}

// The .jad's value, else the manifest's.
std::string Effective(const TGameCheck& c, std::string_view key) {
  // An empty value in the .jad counts as absent, so the manifest gets its turn. With no manifest
  // either, the result is an empty string, which CheckPlatform tests for.
  if (c.Jad)
    if (auto v = c.Jad->Find(key); v && !v->empty()) return *v;
  return c.Manifest ? c.Manifest->Value(key) : std::string();
}

// Needs c.Jad to be set: CheckGame calls it only inside its own test for the .jad.
void CheckJarSize(TGameCheck& c, const std::string& jarPath) {
  if (!c.Jad->Find("MIDlet-Jar-Size")) return;  // reported as a missing key
  std::string error;
  auto declared = JarSize(*c.Jad, error);
  if (!declared) {
    // The reader's error text is dropped and the raw value is stored instead, so that each host
    // can word the message itself.
    c.Problems.push_back(
        {TProblemKind::JarSizeNotNumber, "MIDlet-Jar-Size", {}, {}, c.Jad->Value("MIDlet-Jar-Size")});
    return;
  }
  struct stat st {};
  if (::stat(jarPath.c_str(), &st) != 0) return;  // the manifest read has said why
  // With 1300 in the .jad and a file of 600 bytes, Declared becomes "1300" and Actual "600".
  if (st.st_size != *declared)
    c.Problems.push_back({TProblemKind::JarSizeMismatch,
                          "MIDlet-Jar-Size",
                          std::to_string(*declared),
                          std::to_string(st.st_size),
                          {}});
}

// The two keys are looked for before the model is looked up, so a suite lacking them is reported
// even for an unknown model.
void CheckPlatform(TGameCheck& c, std::string_view model) {
  for (const char* key : {"MicroEdition-Profile", "MicroEdition-Configuration"})
    if (Effective(c, key).empty())
      c.Problems.push_back({TProblemKind::MissingKey, key, {}, {}, {}, TWhere::Either});
  auto phone = FindPhoneProfile(model);
  if (!phone) return;
  const std::string profile = Effective(c, "MicroEdition-Profile");
  const std::string configuration = Effective(c, "MicroEdition-Configuration");
  // An empty value has already been reported as a missing key. For an SGH-X100, which runs
  // MIDP-1.0, a suite asking for MIDP-2.0 is refused, while MIDP-1.0 passes on an SGH-E800.
  if (!profile.empty() && !SatisfiesRequirement(phone->Profile, profile))
    c.Problems.push_back({TProblemKind::ProfileUnsupported, "MicroEdition-Profile", profile,
                          std::string(phone->Profile), std::string(model)});
  if (!configuration.empty() && !SatisfiesRequirement(phone->Configuration, configuration))
    c.Problems.push_back({TProblemKind::ConfigurationUnsupported, "MicroEdition-Configuration", configuration,
                          std::string(phone->Configuration), std::string(model)});
}

}  // namespace

TGameFacts TGameCheck::Facts() const {
  // The values are matched to TGameFacts by position. All its fields are strings, so a changed
  // order would still compile and fill the wrong fields.
  return {Effective(*this, "MIDlet-Name"),
          Effective(*this, "MIDlet-Vendor"),
          Effective(*this, "MIDlet-Version"),
          Effective(*this, "MIDlet-Description"),
          Effective(*this, "MIDlet-Icon"),
          Effective(*this, "MicroEdition-Profile"),
          Effective(*this, "MicroEdition-Configuration")};
}

std::optional<TProblem> PhoneNameProblem(std::string_view fileBase) {
  // Each extension is tried because the fitting works on the whole name. The first mismatch ends
  // the loop, so one problem at most comes back, the one for .jad before the one for .jar.
  for (const char* ext : {".jad", ".jar"}) {
    const std::string wanted = WithSuiteEnding(fileBase) + ext;
    const std::string stored = SuiteUploadName(FitPhoneName(wanted), ext).PhoneName;
    if (stored != wanted) return TProblem{TProblemKind::NameDoesNotFit, {}, wanted, stored, {}};
  }
  return std::nullopt;
}

std::string PhoneSuitePath(std::string_view fileBase, std::string_view ext) {
  // PhoneNameProblem builds its wanted name with the same WithSuiteEnding call. The two must stay
  // alike, or the check would judge a name other than the one used.
  return "/java/" + WithSuiteEnding(fileBase) + std::string(ext);
}

TGameCheck ReadGame(const std::string& jadPath, const std::string& jarPath) {
  TGameCheck c;
  TDescriptorResult jad = ReadJad(jadPath);
  TDescriptorResult manifest = ReadManifest(jarPath);
  c.Jad = std::move(jad.Descriptor);
  c.Manifest = std::move(manifest.Descriptor);
  // Both files are read before either result is judged, so two unreadable files give two problems.
  // Only the descriptors were moved out, so the errors can still be used here.
  if (!c.Jad) c.Problems.push_back({TProblemKind::Unreadable, {}, {}, {}, jad.Error, TWhere::Jad});
  if (!c.Manifest)
    c.Problems.push_back({TProblemKind::Unreadable, {}, {}, {}, manifest.Error, TWhere::Manifest});
  return c;
}

TGameCheck CheckGame(const std::string& jadPath, const std::string& jarPath, std::string_view model,
                     std::string_view fileBase) {
  TGameCheck c = ReadGame(jadPath, jarPath);
  if (c.Jad) {
    // This asks only whether the key is present; an empty value passes here, unlike in
    // CheckPlatform.
    for (const char* key :
         {"MIDlet-Name", "MIDlet-Vendor", "MIDlet-Version", "MIDlet-Jar-URL", "MIDlet-Jar-Size"})
      if (!c.Jad->Find(key)) c.Problems.push_back({TProblemKind::MissingKey, key, {}, {}, {}, TWhere::Jad});
    CheckJarSize(c, jarPath);
  }
  if (c.Manifest)
    for (std::string_view key : kIdentity)
      if (!c.Manifest->Find(key))
        c.Problems.push_back({TProblemKind::MissingKey, std::string(key), {}, {}, {}, TWhere::Manifest});
  if (c.Jad && c.Manifest)
    for (std::string_view key : kIdentity) {
      // A key absent on one side was reported above, so only two present values are compared, and
      // they must match exactly.
      auto a = c.Jad->Find(key), b = c.Manifest->Find(key);
      if (a && b && *a != *b) c.Problems.push_back({TProblemKind::Disagree, std::string(key), *a, *b, {}});
    }
  // With neither descriptor read, the platform check would only add missing keys to the two read
  // errors.
  if (c.Jad || c.Manifest) CheckPlatform(c, model);
  // The name depends on fileBase alone, so it is checked even when nothing could be read.
  if (auto name = PhoneNameProblem(fileBase)) c.Problems.push_back(*name);
  return c;
}

std::string DescribeProblem(const TProblem& p) {
  switch (p.Kind) {
    case TProblemKind::Unreadable:
      return p.Text;
    case TProblemKind::MissingKey:
      return std::string(WhereText(p.In)) + " has no " + p.Key;
    case TProblemKind::JarSizeNotNumber:
      return "MIDlet-Jar-Size of the .jad is not a number: \"" + p.Text + "\"";
    case TProblemKind::JarSizeMismatch:
      return "the .jar has " + p.Actual + " bytes, its .jad says " + p.Declared;
    case TProblemKind::Disagree:
      return p.Key + " differs: \"" + p.Declared + "\" in the .jad, \"" + p.Actual + "\" in the manifest";
    case TProblemKind::ProfileUnsupported:
      return "the game needs " + p.Declared + ", the " + p.Text + " runs " + p.Actual;
    case TProblemKind::ConfigurationUnsupported:
      return "the game needs " + p.Declared + ", the " + p.Text + " has " + p.Actual;
    case TProblemKind::NameDoesNotFit:
      return "the phone would store " + p.Declared + " as " + p.Actual;
  }
  return {};
}

}  // namespace games
