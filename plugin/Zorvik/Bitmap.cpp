// SPDX-License-Identifier: GPL-2.0-or-later
#include "Zorvik/Bitmap.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <new>
#include <utility>

#include "Zorvik/MediaFile.h"
#include "platform/AtomicFile.h"

// ---- the bitmap ----------------------------------------------------------------

bool TBitmap::SizeAllowed(int64_t Width, int64_t Height) {
  // Both sides are bounded before they are multiplied, so the product is at most 2^52 and cannot
  // overflow 64 bits.
  return Width >= 1 && Height >= 1 && Width <= kMaxPixels && Height <= kMaxPixels &&
         Width * Height <= kMaxPixels;
}

TBitmap::TBitmap(int Width, int Height) { SetSize(Width, Height); }

bool TBitmap::SetSize(int Width, int Height) {
  if (!SizeAllowed(Width, Height)) return false;
  // The new buffer is made before any member changes, so a failed allocation leaves the old size
  // and pixels together.
  std::vector<uint8_t> Fresh(size_t(Width) * size_t(Height) * 3, 0);
  Pixels_.swap(Fresh);
  Width_ = Width;
  Height_ = Height;
  return true;
}

// Neither coordinate is checked here; the caller must keep X and Y inside the bitmap.
void TBitmap::SetPixel(int X, int Y, uint8_t Red, uint8_t Green, uint8_t Blue) {
  uint8_t* P = ScanLine(Y) + size_t(X) * 3;
  P[0] = Blue;
  P[1] = Green;
  P[2] = Red;
}

// Red 0x12, green 0x34, blue 0x56 lie in memory as 56 34 12 and come back as 0x123456.
uint32_t TBitmap::PixelRGB(int X, int Y) const {
  const uint8_t* P = ScanLine(Y) + size_t(X) * 3;
  return uint32_t(P[2]) << 16 | uint32_t(P[1]) << 8 | P[0];
}

void TBitmap::Swap(TBitmap& Other) noexcept {
  std::swap(Width_, Other.Width_);
  std::swap(Height_, Other.Height_);
  Pixels_.swap(Other.Pixels_);
}

// ---- BMP reading -----------------------------------------------------------------

namespace {

// BMP numbers are little-endian; joining single bytes works for any alignment and host byte order.
uint16_t Le16(const uint8_t* P) { return uint16_t(P[0] | P[1] << 8); }
uint32_t Le32(const uint8_t* P) {
  return uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 | uint32_t(P[3]) << 24;
}
void PutLe16(uint8_t* P, uint32_t V) {
  P[0] = uint8_t(V);
  P[1] = uint8_t(V >> 8);
}
void PutLe32(uint8_t* P, uint32_t V) {
  for (int I = 0; I < 4; ++I) P[I] = uint8_t(V >> (8 * I));
}

enum : uint32_t { kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3, kBiAlphaBitfields = 6 };

// One colour channel of a bit-field pixel.
struct TChannel {
  uint32_t Mask = 0;
  int Shift = 0;
  uint64_t Max = 0;

  // Shift is the place of the lowest set bit and Max the largest value of the run of ones there:
  // 0x03E0 gives Shift 5 and Max 31. An empty mask leaves Max at 0, which Scale turns into 0. Max
  // is 64-bit so that a mask of 32 ones still fits the shift.
  explicit TChannel(uint32_t M = 0) : Mask(M) {
    if (M == 0) return;
    Shift = std::countr_zero(M);
    uint32_t Run = M >> Shift;
    Max = (uint64_t{1} << std::countr_one(Run)) - 1;
  }
  uint8_t Scale(uint32_t Pixel) const {
    if (Max == 0) return 0;
    // A mask with gaps can yield more than Max, so the value is capped to keep the result within a
    // byte.
    uint64_t V = std::min<uint64_t>((Pixel & Mask) >> Shift, Max);
    // Stretches 0..Max to 0..255 with rounding: 16 of 31 gives (4080 + 15) / 31 = 132.
    return uint8_t((V * 255 + Max / 2) / Max);
  }
};

struct TBmpInfo {
  int64_t Width = 0;
  int64_t Height = 0;  // always positive
  bool TopDown = false;
  int Bpp = 0;
  uint32_t Compression = kBiRgb;
  TChannel Red, Green, Blue;
  // The table has its full 256 entries at every depth, so no 8-bit index can read past it.
  std::array<uint8_t, 256 * 3> Palette{};  // blue, green, red; missing entries black
  int64_t DataOffset = 0;
};

// NOLINTNEXTLINE(readability-function-size): one check per header field, in file order
TMediaResult ReadBmpHeader(TSourceFile& File, TBmpInfo& Info) {
  const auto Fail = [](const char* Why) { return TMediaResult::Failure(Why); };
  uint8_t FileHeader[14];
  if (!File.ReadExact(FileHeader, sizeof FileHeader)) return Fail("not a BMP file: too short");
  if (FileHeader[0] != 'B' || FileHeader[1] != 'M') return Fail("not a BMP file");
  Info.DataOffset = Le32(FileHeader + 10);

  // Fields are read from the first 124 bytes at most; a longer header is still skipped in full,
  // because later positions count from HeaderSize.
  uint8_t Header[124] = {};
  if (!File.ReadExact(Header, 4)) return Fail("BMP header cut short");
  const uint32_t HeaderSize = Le32(Header);
  if (HeaderSize != 12 && (HeaderSize < 16 || HeaderSize > 4096)) return Fail("BMP header of unknown size");
  const size_t Wanted = std::min<size_t>(HeaderSize, sizeof Header);
  if (!File.ReadExact(Header + 4, Wanted - 4)) return Fail("BMP header cut short");

  bool Core = HeaderSize == 12;
  int64_t RawHeight = 0;
  uint32_t ColoursUsed = 0;
  if (Core) {
    // The 12-byte header holds unsigned 16-bit sizes, so its rows are always bottom-up.
    Info.Width = Le16(Header + 4);
    RawHeight = Le16(Header + 6);
    Info.Bpp = Le16(Header + 10);
  } else {
    Info.Width = int32_t(Le32(Header + 4));
    // A negative height marks top-down rows. The 64-bit variable lets even the lowest 32-bit value
    // be negated without overflow.
    RawHeight = int32_t(Le32(Header + 8));
    Info.Bpp = Le16(Header + 14);
    // A short header may end before these fields; they then take their defaults, uncompressed and
    // a full palette.
    Info.Compression = HeaderSize >= 20 ? Le32(Header + 16) : kBiRgb;
    ColoursUsed = HeaderSize >= 36 ? Le32(Header + 32) : 0;
    // The OS/2 header gives compressions 3 and 4 other meanings.
    bool Os2 = (HeaderSize != 40 && HeaderSize < 52) || HeaderSize == 64;
    if (Os2 && Info.Compression != kBiRgb) return Fail("unsupported OS/2 BMP compression");
  }
  Info.TopDown = RawHeight < 0;
  Info.Height = RawHeight < 0 ? -RawHeight : RawHeight;
  if (!TBitmap::SizeAllowed(Info.Width, Info.Height)) return Fail("BMP picture size out of range");

  const int Bpp = Info.Bpp;
  const uint32_t C = Info.Compression;
  bool Known = (C == kBiRgb && (Bpp == 1 || Bpp == 4 || Bpp == 8 || Bpp == 16 || Bpp == 24 || Bpp == 32)) ||
               (C == kBiRle8 && Bpp == 8) || (C == kBiRle4 && Bpp == 4) ||
               ((C == kBiBitfields || C == kBiAlphaBitfields) && (Bpp == 16 || Bpp == 32));
  if (!Known) return Fail("unsupported BMP pixel format or compression");

  // Position follows the end of what has been parsed, through masks and palette, and serves as the
  // pixel start when the file gives none.
  int64_t Position = 14 + int64_t(HeaderSize);
  if (C == kBiBitfields || C == kBiAlphaBitfields) {
    uint32_t R, G, B;
    // Headers from 52 bytes on contain the masks; after a shorter one they follow as 12 bytes, or
    // 16 with an alpha mask, which is skipped over but not used.
    if (HeaderSize >= 52) {
      R = Le32(Header + 40), G = Le32(Header + 44), B = Le32(Header + 48);
    } else {
      uint8_t Masks[16];
      size_t Count = C == kBiAlphaBitfields ? 16 : 12;
      if (!File.Seek(Position) || !File.ReadExact(Masks, Count)) return Fail("BMP colour masks cut short");
      R = Le32(Masks), G = Le32(Masks + 4), B = Le32(Masks + 8);
      Position += int64_t(Count);
    }
    Info.Red = TChannel(R), Info.Green = TChannel(G), Info.Blue = TChannel(B);
  } else if (Bpp == 16) {
    // Without masks, 16-bit pixels have five bits per channel and the top bit is ignored.
    Info.Red = TChannel(0x7C00), Info.Green = TChannel(0x03E0), Info.Blue = TChannel(0x001F);
  } else if (Bpp == 32) {
    Info.Red = TChannel(0xFF0000), Info.Green = TChannel(0xFF00), Info.Blue = TChannel(0xFF);
  }

  if (Bpp <= 8) {
    const int64_t EntrySize = Core ? 3 : 4;
    int64_t Count = int64_t{1} << Bpp;
    if (ColoursUsed != 0 && ColoursUsed < Count) Count = ColoursUsed;
    // Only entries that lie in the file before the pixel data are read.
    int64_t End = Info.DataOffset > Position ? Info.DataOffset : File.Size();
    // With a 40-byte header and pixel data at 118, (118 - 54) / 4 leaves room for 16 entries, even
    // if the depth allows 256; the others stay black.
    Count = std::clamp<int64_t>((std::min(End, File.Size()) - Position) / EntrySize, 0, Count);
    if (Count > 0 && !File.Seek(Position)) return Fail("BMP palette cut short");
    for (int64_t I = 0; I < Count; ++I) {
      uint8_t Entry[4];
      if (!File.ReadExact(Entry, size_t(EntrySize))) return Fail("BMP palette cut short");
      // The fourth byte of an entry, where there is one, is not part of the colour.
      std::memcpy(&Info.Palette[size_t(I) * 3], Entry, 3);
    }
    Position += Count * EntrySize;
  }
  if (Info.DataOffset == 0) Info.DataOffset = Position;
  if (Info.DataOffset >= File.Size()) return Fail("BMP file holds no pixel data");
  return TMediaResult::Success();
}

// Decodes one uncompressed file row into a bitmap row.
void DecodeRow(const TBmpInfo& Info, const uint8_t* Src, uint8_t* Dst) {
  const int64_t W = Info.Width;
  switch (Info.Bpp) {
    case 1:
    case 4:
    case 8: {
      const int Bpp = Info.Bpp;
      const int PerByte = 8 / Bpp;
      const unsigned Mask = (1u << Bpp) - 1;
      for (int64_t X = 0; X < W; ++X) {
        // The leftmost pixel sits in the highest bits: at 4 bits per pixel, X = 0 gives Shift 4
        // and X = 1 gives Shift 0.
        int Shift = 8 - Bpp * (1 + int(X % PerByte));
        unsigned Index = (Src[X / PerByte] >> Shift) & Mask;
        std::memcpy(Dst + X * 3, &Info.Palette[Index * 3], 3);
      }
      break;
    }
    case 16:
    case 32: {
      const int Bytes = Info.Bpp / 8;
      for (int64_t X = 0; X < W; ++X) {
        const uint8_t* At = Src + X * Bytes;
        const uint32_t P = Bytes == 2 ? Le16(At) : Le32(At);
        Dst[X * 3] = Info.Blue.Scale(P);
        Dst[X * 3 + 1] = Info.Green.Scale(P);
        Dst[X * 3 + 2] = Info.Red.Scale(P);
      }
      break;
    }
    case 24:
      // The file's byte order is already that of the bitmap, so the row is copied whole.
      std::memcpy(Dst, Src, size_t(W) * 3);
      break;
  }
}

TMediaResult ReadUncompressed(TSourceFile& File, const TBmpInfo& Info, TBitmap& Out) {
  // File rows are padded to 4 bytes: 5 pixels of 24 bits fill 15 bytes but take a stride of 16.
  const int64_t Stride = (Info.Width * Info.Bpp + 31) / 32 * 4;
  const int64_t RowBytes = (Info.Width * Info.Bpp + 7) / 8;
  // Comparing the whole extent with the file size first rejects a short file before any row is
  // decoded.
  if (Info.DataOffset + Stride * (Info.Height - 1) + RowBytes > File.Size())
    return TMediaResult::Failure("BMP file cut short");
  if (!File.Seek(Info.DataOffset)) return TMediaResult::Failure("BMP file cut short");
  std::vector<uint8_t> Row(size_t(Stride), 0);
  for (int64_t I = 0; I < Info.Height; ++I) {
    // The last row's padding may be missing; RowBytes are there.
    size_t Want = size_t(I + 1 < Info.Height ? Stride : RowBytes);
    if (!File.ReadExact(Row.data(), Want)) return TMediaResult::Failure("BMP file cut short");
    int Y = int(Info.TopDown ? I : Info.Height - 1 - I);
    DecodeRow(Info, Row.data(), Out.ScanLine(Y));
  }
  return TMediaResult::Success();
}

// Pixels that the codes skip stay black, because Out arrives freshly cleared.
TMediaResult ReadRle(TSourceFile& File, const TBmpInfo& Info, TBitmap& Out) {
  if (!File.Seek(Info.DataOffset)) return TMediaResult::Failure("BMP file cut short");
  std::FILE* F = File.Stream();
  const bool Four = Info.Compression == kBiRle4;
  int64_t X = 0, Y = 0;  // Y counts rows in file order
  auto Put = [&](unsigned Index) {
    // Pixels outside the picture are dropped but X still advances; a run never wraps into the next
    // row, which only an end-of-line or move code reaches.
    if (X < Info.Width && Y < Info.Height) {
      int Row = int(Info.TopDown ? Y : Info.Height - 1 - Y);
      std::memcpy(Out.ScanLine(Row) + X * 3, &Info.Palette[(Index & 0xFF) * 3], 3);
    }
    ++X;
  };
  for (;;) {
    // Once the rows are used up the picture counts as complete, even without an end-of-picture
    // code.
    if (Y >= Info.Height) return TMediaResult::Success();
    int Count = std::fgetc(F), Value = std::fgetc(F);
    if (Count == EOF || Value == EOF) return TMediaResult::Failure("BMP file cut short");
    if (Count > 0) {
      // A 4-bit run alternates the two halves of Value: Count 5 with 0x12 gives 1, 2, 1, 2, 1.
      for (int I = 0; I < Count; ++I) Put(Four ? (I % 2 == 0 ? Value >> 4 : Value & 15) : Value);
      continue;
    }
    if (Value == 0) {  // end of line
      X = 0;
      ++Y;
    } else if (Value == 1) {  // end of picture
      return TMediaResult::Success();
    } else if (Value == 2) {  // move
      int Dx = std::fgetc(F), Dy = std::fgetc(F);
      if (Dx == EOF || Dy == EOF) return TMediaResult::Failure("BMP file cut short");
      X += Dx;
      Y += Dy;
    } else {  // Value pixels follow as they are, padded to a 16-bit boundary
      // In 4-bit mode, 5 pixels take 3 bytes; the low half of the third is unused, and a padding
      // byte follows because 3 is odd.
      int Bytes = Four ? (Value + 1) / 2 : Value;
      for (int I = 0; I < Bytes; ++I) {
        int B = std::fgetc(F);
        if (B == EOF) return TMediaResult::Failure("BMP file cut short");
        if (Four) {
          Put(unsigned(B) >> 4);
          if (2 * I + 1 < Value) Put(unsigned(B) & 15);
        } else {
          Put(unsigned(B));
        }
      }
      // A missing padding byte is accepted in the last row, where no further pixels are needed.
      if (Bytes % 2 == 1 && std::fgetc(F) == EOF && Y + 1 < Info.Height)
        return TMediaResult::Failure("BMP file cut short");
    }
  }
}

}  // namespace

TMediaResult TBitmap::LoadFromFile(const std::string& FileName) {
  try {
    TSourceFile File;
    std::string Error;
    if (!File.Open(FileName, Error)) return TMediaResult::Failure(Error);
    TBmpInfo Info;
    if (auto R = ReadBmpHeader(File, Info); !R) return R;
    TBitmap Fresh;
    if (!Fresh.SetSize(int(Info.Width), int(Info.Height)))
      return TMediaResult::Failure("BMP picture size out of range");
    TMediaResult R = Info.Compression == kBiRle4 || Info.Compression == kBiRle8
                         ? ReadRle(File, Info, Fresh)
                         : ReadUncompressed(File, Info, Fresh);
    // Until this swap the current picture is untouched, so every failure above leaves it as it
    // was.
    if (R) Swap(Fresh);
    return R;
  } catch (const std::bad_alloc&) {
    return TMediaResult::Failure("out of memory for the picture");
  }
}

// ---- BMP writing -----------------------------------------------------------------

TMediaResult TBitmap::SaveToFile(const std::string& FileName) const {
  if (Empty()) return TMediaResult::Failure("empty bitmap");
  try {
    // Rounds the row up to 4 bytes: width 5 gives (15 + 3) & ~3 = 16. The size limit keeps both
    // this and the image size within 32 bits.
    const uint32_t Stride = (uint32_t(Width_) * 3 + 3) & ~3u;
    const uint32_t ImageSize = Stride * uint32_t(Height_);
    uint8_t Header[54] = {'B', 'M'};
    PutLe32(Header + 2, 54 + ImageSize);
    PutLe32(Header + 10, 54);
    PutLe32(Header + 14, 40);
    PutLe32(Header + 18, uint32_t(Width_));
    // A positive height declares bottom-up rows, which the loop below must match by starting at
    // the last row.
    PutLe32(Header + 22, uint32_t(Height_));
    PutLe16(Header + 26, 1);
    PutLe16(Header + 28, 24);
    PutLe32(Header + 30, kBiRgb);
    PutLe32(Header + 34, ImageSize);
    PutLe32(Header + 38, 2835);  // 72 dots per inch
    PutLe32(Header + 42, 2835);

    platform::AtomicFile File;
    if (!File.Open(FileName)) return TMediaResult::Failure(File.Error());
    File.Write(Header, sizeof Header);
    // Only the pixel bytes are overwritten for each row, so the padding at the end stays zero.
    std::vector<uint8_t> Row(Stride, 0);
    for (int Y = Height_ - 1; Y >= 0; --Y) {
      std::memcpy(Row.data(), ScanLine(Y), size_t(Width_) * 3);
      // A failed write just ends the loop; the outcome the caller gets is decided by Commit.
      if (!File.Write(Row.data(), Row.size())) break;
    }
    if (!File.Commit()) return TMediaResult::Failure(File.Error());
    return TMediaResult::Success();
  } catch (const std::bad_alloc&) {
    return TMediaResult::Failure("out of memory for the picture");
  }
}
