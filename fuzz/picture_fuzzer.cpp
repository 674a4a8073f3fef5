// SPDX-License-Identifier: GPL-2.0-or-later
// The picture loaders (built once per kind: PICTURE_EXTENSION is ".bmp",
// ".jpg" or ".gif"): a picture file loaded into a bitmap. A failed load
// leaves the bitmap as it was; a loaded picture survives a 24-bit BMP save
// and load unchanged.
#include <cstdint>
#include <string>

#include "Zorvik/Bitmap.h"
#include "Zorvik/Media.h"
#include "fuzz/FuzzSupport.h"

namespace {

bool SamePixels(const TBitmap& a, const TBitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int y = 0; y < a.Height(); ++y)
    if (!std::equal(a.ScanLine(y), a.ScanLine(y) + size_t(a.Width()) * 3, b.ScanLine(y))) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string picture = (fuzz::ScratchDir() / ("picture" PICTURE_EXTENSION)).string();
  static const std::string saved = (fuzz::ScratchDir() / "saved.bmp").string();
  fuzz::WriteBytes(picture, fuzz::AsText(data, size));

  TBitmap bitmap(3, 2);
  bitmap.SetPixel(1, 1, 0x12, 0x34, 0x56);
  const TBitmap before = bitmap;
  const TMediaResult loaded = LoadPicture(bitmap, picture);
  if (!loaded) {
    FUZZ_CHECK(!loaded.Error.empty());
    FUZZ_CHECK(SamePixels(bitmap, before));
    return 0;
  }
  FUZZ_CHECK(TBitmap::SizeAllowed(bitmap.Width(), bitmap.Height()));
  if (int64_t{bitmap.Width()} * bitmap.Height() > 65536) return 0;
  FUZZ_CHECK(bitmap.SaveToFile(saved));
  TBitmap again;
  FUZZ_CHECK(again.LoadFromFile(saved));
  FUZZ_CHECK(SamePixels(again, bitmap));
  return 0;
}
