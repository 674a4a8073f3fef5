// SPDX-License-Identifier: GPL-2.0-or-later
// Game descriptors: the "Key: value" reader on any text, as a .jad and as a
// manifest, and the whole check before install on any file taken for the
// .jar (its manifest read through libzip) with the same text as its .jad.
#include <cstdint>
#include <set>

#include "fuzz/FuzzSupport.h"
#include "games/Descriptor.h"
#include "games/GameCheck.h"
#include "platform/CodePage.h"

namespace {

void CheckResult(const games::TDescriptorResult& r) {
  FUZZ_CHECK(r.Descriptor.has_value() != !r.Error.empty());
  if (!r.Descriptor) return;
  std::set<std::string> keys;
  for (const auto& [key, value] : r.Descriptor->Attributes) {
    FUZZ_CHECK(!key.empty() && key.find(' ') == std::string::npos && key.find(':') == std::string::npos);
    FUZZ_CHECK(keys.insert(key).second);
    FUZZ_CHECK(platform::Utf8Valid(value));
    FUZZ_CHECK(value.empty() || (value.front() != ' ' && value.back() != ' '));
  }
  for (const games::TMidletEntry& m : r.Descriptor->Midlets()) FUZZ_CHECK(m.Number >= 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fuzz::fs::path root = fuzz::ScratchDir() / "descriptor";
  const std::string text(fuzz::AsText(data, size));
  CheckResult(games::ParseDescriptor(text, games::TDescriptorKind::Jad));
  CheckResult(games::ParseDescriptor(text, games::TDescriptorKind::Manifest));

  fuzz::fs::remove_all(root);
  fuzz::fs::create_directories(root);
  fuzz::WriteBytes(root / "game.jad", text);
  fuzz::WriteBytes(root / "game.jar", text);
  const games::TDescriptorResult manifest = games::ReadManifest((root / "game.jar").string());
  CheckResult(manifest);
  const games::TGameCheck check =
      games::CheckGame((root / "game.jad").string(), (root / "game.jar").string(), "SGH-X100", "game");
  FUZZ_CHECK(check.Manifest.has_value() == manifest.Descriptor.has_value());
  FUZZ_CHECK(check.Passed() == check.Problems.empty());
  for (const games::TProblem& p : check.Problems) FUZZ_CHECK(!games::DescribeProblem(p).empty());
  return 0;
}
