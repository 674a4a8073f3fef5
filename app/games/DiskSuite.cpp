// SPDX-License-Identifier: GPL-2.0-or-later
#include "games/DiskSuite.h"

#include <filesystem>
#include <system_error>

#include "FileMan/PhoneNames.h"
#include "platform/CodePage.h"

namespace games {

namespace {

namespace fs = std::filesystem;

// The keys a lone .jar's manifest must have for a descriptor to be made.
constexpr const char* kMadeJadKeys[] = {"MIDlet-Name", "MIDlet-Vendor", "MIDlet-Version", "MIDlet-1"};

// Uses the error_code form, so a missing or unreachable path gives false instead of an exception.
// A link to a regular file counts as a file.
bool IsFile(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

// A MIDlet-Jar-URL that names a file beside the .jad: no folder, no scheme.
bool IsPlainFileName(const std::string& url) {
  return !url.empty() && url != "." && url != ".." && url.find_first_of("/\\:") == std::string::npos;
}

TDiskPick Refused(TDiskRefusal why) {
  TDiskPick pick;
  pick.Refusal = why;
  return pick;
}

TDiskPick Unreadable(TWhere where, const std::string& error) {
  TDiskPick pick = Refused(TDiskRefusal::Unreadable);
  pick.Problem = TProblem{TProblemKind::Unreadable, {}, {}, {}, error, where};
  return pick;
}

// Pairs a .jad with its .jar in the same folder. The .jar with the same stem comes first, then the
// file named by MIDlet-Jar-URL. The descriptor is parsed before either search, so an unreadable
// one is refused even when its .jar is there.
TDiskPick PickJad(const fs::path& jad) {
  const TDescriptorResult read = ReadJad(jad.string());
  if (!read.Descriptor) return Unreadable(TWhere::Jad, read.Error);
  TDiskPick pick;
  const std::string stem = jad.stem().string();
  // Both spellings are tried because file names are case-sensitive on many file systems.
  for (const char* ext : {".jar", ".JAR"}) {
    const fs::path jar = jad.parent_path() / (stem + ext);
    if (IsFile(jar)) {
      pick.Suite = TDiskSuite{jad.string(), jar.string(), {}, PhoneBaseOf(stem)};
      return pick;
    }
  }
  // Collects the names that were looked for. For game.jad with the URL "snake.jar" the list ends
  // up as "game.jar" and "snake.jar"; a URL equal to the first name isn't added twice.
  pick.Wanted.push_back(stem + ".jar");
  const std::string url = read.Descriptor->JarUrl();
  if (IsPlainFileName(url)) {
    const fs::path jar = jad.parent_path() / url;
    if (IsFile(jar)) {
      pick.Suite = TDiskSuite{jad.string(), jar.string(), {}, PhoneBaseOf(stem)};
      return pick;
    }
    if (url != pick.Wanted.front()) pick.Wanted.push_back(url);
  } else {
    // Anything but a plain file name is handed back for the caller to deal with; it is empty when
    // the descriptor has no such key.
    pick.JarUrl = url;
  }
  pick.Refusal = TDiskRefusal::NoJar;
  return pick;
}

TDiskPick PickLoneJar(const fs::path& jar) {
  const TDescriptorResult manifest = ReadManifest(jar.string());
  if (!manifest.Descriptor) return Unreadable(TWhere::Manifest, manifest.Error);
  // A key that is present but empty counts as missing too. The first one that fails is the one
  // reported.
  for (const char* key : kMadeJadKeys)
    if (manifest.Descriptor->Value(key).empty()) {
      TDiskPick pick = Refused(TDiskRefusal::NotAMidlet);
      pick.Problem = TProblem{TProblemKind::MissingKey, key, {}, {}, {}, TWhere::Manifest};
      return pick;
    }
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(jar, ec);
  if (ec) return Unreadable(TWhere::Manifest, "cannot read " + jar.string() + ": " + ec.message());
  const std::string base = PhoneBaseOf(jar.stem().string());
  TDiskPick pick;
  // The first field is empty as there is no .jad on disk; the third carries the text made from the
  // manifest instead. The same base names both the suite and the .jar inside that text, so the two
  // agree.
  pick.Suite = TDiskSuite{{},
                          jar.string(),
                          DescriptorFromManifest(*manifest.Descriptor, WithSuiteEnding(base) + ".jar", size),
                          base};
  return pick;
}

}  // namespace

TDiskPick PickDiskSuite(const std::string& path) {
  const fs::path p(path);
  std::error_code ec;
  const fs::file_status status = fs::status(p, ec);
  // Follows links and doesn't throw. Existence is tested first so that a missing path and a folder
  // get different refusals.
  if (!fs::exists(status)) return Refused(TDiskRefusal::NotFound);
  if (!fs::is_regular_file(status)) return Refused(TDiskRefusal::NotAFile);
  // Lowered, so "GAME.JAD" is recognised as well.
  const std::string ext = platform::LowerAscii(p.extension().string());
  if (ext == ".jad") return PickJad(p);
  if (ext != ".jar") return Refused(TDiskRefusal::NotASuite);
  // A .jar picked beside its own .jad goes with it.
  for (const char* jadExt : {".jad", ".JAD"}) {
    fs::path jad = p;
    jad.replace_extension(jadExt);
    if (IsFile(jad)) return PickJad(jad);
  }
  return PickLoneJar(p);
}

std::string DescriptorFromManifest(const TDescriptor& manifest, std::string_view jarUrl,
                                   std::uint64_t jarSize) {
  std::string text;
  for (const auto& [key, value] : manifest.Attributes) {
    const bool suiteKey = key.rfind("MIDlet-", 0) == 0 || key.rfind("MicroEdition-", 0) == 0;
    // The manifest's own URL and size are left out because the true ones are added below.
    // ParseDescriptor keeps the first value of a repeated key, so an old one left in would win.
    // Keys such as Manifest-Version are not passed on.
    if (!suiteKey || key == "MIDlet-Jar-URL" || key == "MIDlet-Jar-Size") continue;
    text += key + ": " + value + "\r\n";
  }
  text += "MIDlet-Jar-URL: " + std::string(jarUrl) + "\r\n";
  text += "MIDlet-Jar-Size: " + std::to_string(jarSize) + "\r\n";
  return text;
}

std::string PhoneBaseOf(std::string_view stem) {
  // The name is fitted with its ending on, then the four characters of ".jad" are cut off again.
  // This relies on PhoneName coming back with a four-character ending.
  const std::string fitted = SuiteUploadName(FitPhoneName(std::string(stem) + ".jad"), ".jad").PhoneName;
  return fitted.substr(0, fitted.size() - 4);
}

}  // namespace games
