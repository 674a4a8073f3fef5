// SPDX-License-Identifier: GPL-2.0-or-later
// Archives: TZip's end record and central directory reader on any file, and
// the extraction of what it accepts, which writes nothing outside its
// target folder and no symbolic link.
#include <QString>
#include <cstdint>

#include "core/Zip.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fuzz::fs::path root = fuzz::ScratchDir() / "zip";
  static const fuzz::fs::path target = root / "target";
  fuzz::fs::remove_all(root);
  fuzz::fs::create_directories(target);
  const fuzz::fs::path archive = root / "archive.zip";
  fuzz::WriteBytes(archive, fuzz::AsText(data, size));

  TZip zip;
  zip.Prompts.Information = [](const QString&) {};
  zip.Prompts.Ask = [](const QString&, TZipIcon, TZipAnswer) { return TZipAnswer::No; };
  zip.Prompts.Password = [](const QString&) { return std::optional<QString>(); };
  zip.ShowProgressDialog = false;
  try {
    zip.SetArchiveFileName(QString::fromStdString(archive.string()));
  } catch (const ZipException& e) {
    FUZZ_CHECK(!e.message().isEmpty());
    return 0;
  }
  FUZZ_CHECK(zip.Count() <= zip.EndRecord().TotalEntries);
  zip.TargetFolder = QString::fromStdString(target.string());
  zip.ExtractFlags = kZipOverwrite;
  try {
    zip.Extract();
  } catch (const ZipException& e) {
    FUZZ_CHECK(!e.message().isEmpty());
  }
  FUZZ_CHECK((fuzz::FolderNames(root) == std::vector<std::string>{"archive.zip", "target"}));
  for (const auto& e : fuzz::fs::recursive_directory_iterator(target)) FUZZ_CHECK(!e.is_symlink());
  return 0;
}
