// SPDX-License-Identifier: GPL-2.0-or-later
// Phone pictures: a raw 16-bit picture file of a given width, height and
// depth read into a bitmap, and written back to the same words.
#include <cstdint>
#include <string>

#include "Zorvik/Bitmap.h"
#include "Zorvik/Media.h"
#include "fuzz/FuzzSupport.h"

// Width (1 byte, 0-255), height (1 byte, 0-255), depth (1 byte: 16 for the
// phone's pixels, else any), then the file's bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const int width = data[0], height = data[1], bpp = data[2];
  const std::string_view bytes = fuzz::AsText(data + 3, size - 3);
  static const std::string ani = (fuzz::ScratchDir() / "picture.ani").string();
  static const std::string written = (fuzz::ScratchDir() / "written.ani").string();
  fuzz::WriteBytes(ani, bytes);

  TBitmap bitmap(2, 2);
  bitmap.SetPixel(0, 1, 0xAB, 0xCD, 0xEF);
  const TMediaResult read = AniToBitmap(ani, bitmap, width, height, bpp);
  if (!read) {
    FUZZ_CHECK(bitmap.Width() == 2 && bitmap.Height() == 2 && bitmap.PixelRGB(0, 1) == 0xABCDEF);
    return 0;
  }
  FUZZ_CHECK(bitmap.Width() == width && (height == 0 || bitmap.Height() == height));
  if (bpp != 16) return 0;
  FUZZ_CHECK(BitmapToAni(bitmap, written));
  std::string expected(bytes.substr(0, size_t(bitmap.Width()) * bitmap.Height() * 2));
  for (size_t i = 0; i < expected.size(); i += 2) expected[i] = static_cast<char>(expected[i] & ~0x20);
  FUZZ_CHECK(fuzz::ReadBytes(written) == expected);
  return 0;
}
