// SPDX-License-Identifier: GPL-2.0-or-later
// Shared helpers of the media tests: a scratch folder, pictures of known
// pixels written as PPM, and ImageMagick's convert to turn them into real
// BMP, JPEG and GIF files.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "Zorvik/Bitmap.h"
#include "platform/test/TestFiles.h"

namespace testpics {

namespace fs = std::filesystem;

// A pixel as 0xRRGGBB, like TBitmap::PixelRGB.
using TPattern = std::function<uint32_t(int X, int Y)>;

inline std::string ReadBytes(const fs::path& File) {
  std::ifstream In(File, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(In), {});
}

inline void WriteBytes(const fs::path& File, const std::string& Bytes) {
  std::ofstream Out(File, std::ios::binary | std::ios::trunc);
  Out.write(Bytes.data(), std::streamsize(Bytes.size()));
  ASSERT_TRUE(Out.good()) << File;
}

// A binary PPM of Width x Height pixels coloured by Pattern.
inline void WritePpm(const fs::path& File, int Width, int Height, const TPattern& Pattern) {
  std::string Bytes = "P6\n" + std::to_string(Width) + " " + std::to_string(Height) + "\n255\n";
  for (int Y = 0; Y < Height; ++Y)
    for (int X = 0; X < Width; ++X) {
      uint32_t C = Pattern(X, Y);
      Bytes += char(C >> 16), Bytes += char(C >> 8), Bytes += char(C);
    }
  WriteBytes(File, Bytes);
}

// Runs ImageMagick's convert with Args (already quoted where needed).
inline void Convert(const std::string& Args) {
  const std::string Command = "convert " + Args + " 2>&1";
  ASSERT_EQ(std::system(Command.c_str()), 0) << Command;
}

// What ImageMagick's identify says of Picture for Format ("%[colorspace]", ...).
inline std::string Identify(const fs::path& Picture, const std::string& Format) {
  const std::string Command = "identify -format '" + Format + "' '" + Picture.string() + "' 2>&1";
  std::string Out;
  if (std::FILE* P = popen(Command.c_str(), "r")) {
    char Buffer[256];
    while (size_t N = std::fread(Buffer, 1, sizeof Buffer, P)) Out.append(Buffer, N);
    pclose(P);
  }
  return Out;
}

// Reads any picture through convert as RGB bytes (3 per pixel, rows from the top).
inline std::string DecodeWithConvert(const fs::path& Picture, const fs::path& Scratch) {
  const fs::path Raw = Scratch.string() + ".rgb";
  Convert("'" + Picture.string() + "' -depth 8 'rgb:" + Raw.string() + "'");
  return ReadBytes(Raw);
}

// Eight pure colours in columns, rows shifted by one: every reader and writer
// keeps them exactly, also at 5 bits per component.
inline uint32_t PureColours(int X, int Y) {
  static constexpr uint32_t kColours[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF,
                                          0x000000, 0xFFFF00, 0x00FFFF, 0xFF00FF};
  return kColours[(X + Y) % 8];
}
// At most 16 colours.
inline uint32_t SixteenColours(int X, int Y) { return uint32_t(((X + 3 * Y) % 16) * 0x101010 + 0x050000); }
// Black and white.
inline uint32_t TwoColours(int X, int Y) { return (X * X + Y) % 3 == 0 ? 0xFFFFFF : 0x000000; }
// More than 16 and at most 256 colours.
inline uint32_t ManyColours(int X, int Y) {
  return uint32_t((X * 7 % 256) << 16 | (Y * 40 % 256) << 8 | ((X + Y) * 5 % 256));
}

// Every pixel of Bitmap equals Pattern (exact).
inline ::testing::AssertionResult SamePixels(const TBitmap& Bitmap, int Width, int Height,
                                             const TPattern& Pattern, int Tolerance = 0) {
  if (Bitmap.Width() != Width || Bitmap.Height() != Height)
    return ::testing::AssertionFailure()
           << "size " << Bitmap.Width() << "x" << Bitmap.Height() << ", expected " << Width << "x" << Height;
  for (int Y = 0; Y < Height; ++Y)
    for (int X = 0; X < Width; ++X) {
      uint32_t Got = Bitmap.PixelRGB(X, Y), Want = Pattern(X, Y);
      for (int Shift = 0; Shift < 24; Shift += 8) {
        int D = int((Got >> Shift) & 255) - int((Want >> Shift) & 255);
        if (D > Tolerance || D < -Tolerance)
          return ::testing::AssertionFailure()
                 << "pixel " << X << "," << Y << " is " << std::hex << Got << ", expected " << Want;
      }
    }
  return ::testing::AssertionSuccess();
}

// A fresh scratch folder per test, removed afterwards.
class ScratchTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& Name) const { return (Dir / Name).string(); }
  // Files in the scratch folder, for checking that no temporary file is left.
  std::vector<std::string> Listing() const {
    std::vector<std::string> Names;
    for (const auto& E : fs::directory_iterator(Dir)) Names.push_back(E.path().filename().string());
    std::sort(Names.begin(), Names.end());
    return Names;
  }

  testfiles::TempDir Made;
  const fs::path Dir = Made.path();
};

}  // namespace testpics
