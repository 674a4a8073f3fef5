// SPDX-License-Identifier: GPL-2.0-or-later
// A small 24-bit bitmap: pixels held as rows of blue, green, red bytes, row 0
// the top row, with a BMP file reader and a 24-bit BMP file writer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The outcome of a media operation: Ok, or a failure with a short reason.
// A failed operation leaves its target file and its bitmap argument as they were.
struct TMediaResult {
  bool Ok = true;
  std::string Error;  // empty when Ok

  explicit operator bool() const { return Ok; }
  static TMediaResult Success() { return {}; }
  static TMediaResult Failure(std::string Why) { return {false, std::move(Why)}; }
};

class TBitmap {
 public:
  // The largest picture accepted anywhere: width x height at most this many
  // pixels (3 bytes each in memory).
  static constexpr int64_t kMaxPixels = int64_t{64} * 1024 * 1024;

  // True when a bitmap of Width x Height may be made: both at least 1 and the
  // product within kMaxPixels.
  static bool SizeAllowed(int64_t Width, int64_t Height);

  TBitmap() = default;  // 0 x 0
  // A black Width x Height bitmap; a size that SizeAllowed refuses gives 0 x 0.
  TBitmap(int Width, int Height);

  int Width() const { return Width_; }
  int Height() const { return Height_; }
  bool Empty() const { return Width_ == 0 || Height_ == 0; }

  // Makes the bitmap Width x Height, all black. Returns false (and changes
  // nothing) for a size that SizeAllowed refuses.
  bool SetSize(int Width, int Height);

  // Row Y (0 = top): Width() pixels of 3 bytes, blue, green, red. Y must lie
  // in 0 .. Height()-1.
  uint8_t* ScanLine(int Y) { return Pixels_.data() + RowOffset(Y); }
  const uint8_t* ScanLine(int Y) const { return Pixels_.data() + RowOffset(Y); }

  void SetPixel(int X, int Y, uint8_t Red, uint8_t Green, uint8_t Blue);
  // Packs a pixel as 0xRRGGBB (for comparisons).
  uint32_t PixelRGB(int X, int Y) const;

  // Replaces this bitmap by the picture of a BMP file. Reads uncompressed
  // 1, 4, 8, 16, 24 and 32 bits per pixel (16 and 32 also with bit-field
  // masks), RLE-compressed 4 and 8 bits per pixel, bottom-up and top-down rows,
  // and the old 12-byte header. A file that is not such a BMP, is cut short or
  // has a size SizeAllowed refuses fails and leaves the bitmap unchanged.
  TMediaResult LoadFromFile(const std::string& FileName);

  // Writes the bitmap as a 24-bit uncompressed bottom-up BMP file (created or
  // replaced). The file appears complete or not at all: it is written under a
  // temporary name in the same folder and renamed at the end.
  TMediaResult SaveToFile(const std::string& FileName) const;

  void Swap(TBitmap& Other) noexcept;

 private:
  size_t RowOffset(int Y) const { return size_t(Y) * size_t(Width_) * 3; }

  int Width_ = 0;
  int Height_ = 0;
  std::vector<uint8_t> Pixels_;
};
