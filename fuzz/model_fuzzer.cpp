// SPDX-License-Identifier: GPL-2.0-or-later
// The model description file: its lines, the section of a model, the folder
// table and the attribute lookup on every line.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "FileMan/FileMan.h"
#include "fuzz/FuzzSupport.h"

// A model name and an attribute name, a PIMS switch, then the file's bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const std::string model = in.ConsumeRandomLengthString(24);
  const std::string attribute = in.ConsumeRandomLengthString(16);
  const bool pims = in.ConsumeBool();
  const std::string text = in.ConsumeRemainingBytesAsString();

  static const std::string path = (fuzz::ScratchDir() / "Zorvik.xml").string();
  fuzz::WriteBytes(path, text);
  LoadModelFile(path);
  const std::vector<std::string>& lines = FMState.ModelFile;
  FUZZ_CHECK(lines == SplitModelText(text));
  for (const std::string& line : lines) {
    FUZZ_CHECK(line.find('\r') == std::string::npos && line.find('\0') == std::string::npos);
    for (const char* name : {"name", "alias", "compile", "ext", "header", "width", "height", "bpp", "mode"})
      GetAttrValue(line, name);
    const std::string value = GetAttrValue(line, attribute);
    FUZZ_CHECK(value.size() <= line.size());
  }

  FMState.ModelName = model;
  FMState.PIMS = pims;
  FMState.ModelDirs = TListing();
  if (FindModelSection()) {
    for (const TListEntry& dir : FMState.ModelDirs.Items) {
      FUZZ_CHECK(dir.Value >= 0 && static_cast<size_t>(dir.Value) < lines.size());
      FUZZ_CHECK(FindFolderLine(dir.Name) ==
                 lines[FMState.ModelDirs.Items[FMState.ModelDirs.IndexOf(dir.Name)].Value]);
    }
  }
  FindFolderLine(attribute);
  FMState.ModelFile.clear();
  FMState.ModelDirs = TListing();
  return 0;
}
