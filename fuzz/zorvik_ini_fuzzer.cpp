// SPDX-License-Identifier: GPL-2.0-or-later
// "Zorvik.ini" and FsSetup's settings string: the settings read from any
// file, written back into it, and read again unchanged.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <tuple>

#include "FileMan/FileMan.h"
#include "Zorvik/Plugin.h"
#include "fuzz/FuzzSupport.h"

namespace {

auto Settings() {
  const TFileManState& S = FMState;
  return std::make_tuple(S.COMPort, S.BaudRate, S.PIMS, S.AutoBmpAni, S.AutoAniBmp, S.AutoMmfMel,
                         S.AutoMelMmf, S.NewFMMode, S.AddHiddenMidlets);
}

}  // namespace

// A settings string, then the file's bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    SetPluginDirectory(fuzz::ScratchDir().string());
    UseIniFile = true;
    return true;
  }();
  (void)ready;
  FuzzedDataProvider in(data, size);
  ApplySettingsString(in.ConsumeRandomLengthString(128));
  const std::string file = SettingsFilePath();
  fuzz::WriteBytes(file, in.ConsumeRemainingBytesAsString());

  LoadSettings();
  const auto loaded = Settings();
  SaveSettings();
  LoadSettings();
  FUZZ_CHECK(Settings() == loaded);
  return 0;
}
