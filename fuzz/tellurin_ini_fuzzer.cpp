// SPDX-License-Identifier: GPL-2.0-or-later
// "Tellurin.ini": any file read into the settings, and settings that were
// read survive a write and a second read unchanged.
#include <stdlib.h>

#include <QString>
#include <cstdint>
#include <tuple>

#include "core/AppSettings.h"
#include "fuzz/FuzzSupport.h"

namespace {

auto Fields(const TAppSettings& s) {
  return std::make_tuple(s.ServerAddress, s.UpdateMode, s.UpdateFolderPictures, s.UseProxy, s.ProxyHost,
                         s.ProxyPort, s.ProxyUser, s.ProxyPassword, s.PortName, s.PortSpeed,
                         s.AutoCompileJava);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    // The per-user key goes to the scratch folder.
    setenv("XDG_CONFIG_HOME", (fuzz::ScratchDir() / "config").c_str(), 1);
    return true;
  }();
  (void)ready;
  static const QString path = QString::fromStdString((fuzz::ScratchDir() / kSettingsFileName).string());
  static const QString copy = QString::fromStdString((fuzz::ScratchDir() / "copy.ini").string());
  fuzz::WriteBytes(path.toStdString(), fuzz::AsText(data, size));

  TAppSettings settings;
  try {
    settings = ReadSettings(path);
  } catch (const TSettingsError& e) {
    FUZZ_CHECK(!e.message().isEmpty());
    return 0;
  }
  try {
    WriteSettings(copy, settings);
  } catch (const TSettingsError& e) {
    // Only a value the file cannot hold is refused; nothing is written.
    FUZZ_CHECK(!e.message().isEmpty());
    return 0;
  }
  FUZZ_CHECK(Fields(ReadSettings(copy)) == Fields(settings));
  return 0;
}
