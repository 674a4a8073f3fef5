// SPDX-License-Identifier: GPL-2.0-or-later
#include "Zorvik/Media.h"

#include <algorithm>
#include <new>
#include <utility>
#include <vector>

#include "Zorvik/MediaFile.h"
#include "platform/AtomicFile.h"
#include "platform/CodePage.h"
#include "platform/Paths.h"

// ---- the phone's pixel -----------------------------------------------------

namespace {

// Nearest integers; no component falls halfway between two.
uint16_t To5(uint8_t C8) { return uint16_t((C8 * 31 + 127) / 255); }
// Adding 15, about half of 31, makes the truncating division round: 16 gives (4080 + 15) / 31 =
// 132, and To5 turns 132 back into 16. Every 5-bit value survives this round trip.
uint8_t To8(unsigned C5) { return uint8_t((C5 * 255 + 15) / 31); }

constexpr size_t kCopyBlock = 65536;

}  // namespace

uint16_t PackPhonePixel(uint8_t Red, uint8_t Green, uint8_t Blue) {
  // Bit 5 is skipped by the shift of 6, so white packs to 0xFFDF, not 0xFFFF; pure red is 0xF800
  // and pure green 0x07C0.
  return uint16_t(To5(Blue) | To5(Green) << 6 | To5(Red) << 11);
}

// Undoes the shifts of PackPhonePixel, but not its rounding: a component of 200 is packed as 24
// and comes back as 197.
void UnpackPhonePixel(uint16_t Word, uint8_t& Red, uint8_t& Green, uint8_t& Blue) {
  Blue = To8(Word & 31);
  Green = To8((Word >> 6) & 31);
  Red = To8((Word >> 11) & 31);
}

// ---- pictures ------------------------------------------------------------------

std::string LoweredExtension(const std::string& FileName) {
  return platform::LowerAscii(platform::ExtensionOf(FileName));
}

bool IsPictureFile(const std::string& FileName) {
  const std::string Ext = LoweredExtension(FileName);
  // Must list the same extensions as the branches of LoadPicture, which reports success without
  // loading anything for a name it does not know.
  return Ext == ".bmp" || Ext == ".jpg" || Ext == ".jpeg" || Ext == ".gif";
}

TMediaResult LoadPicture(TBitmap& Bitmap, const std::string& FileName) {
  const std::string Ext = LoweredExtension(FileName);
  if (Ext == ".bmp") return Bitmap.LoadFromFile(FileName);
  if (Ext == ".jpg" || Ext == ".jpeg") return LoadJpegFile(Bitmap, FileName);
  if (Ext == ".gif") return LoadGifFile(Bitmap, FileName);
  return TMediaResult::Success();
}

TMediaResult BitmapToAni(const TBitmap& Bitmap, const std::string& FileName) {
  // Checked before the target is opened, so an empty bitmap never gets as far as creating a file.
  if (Bitmap.Empty()) return TMediaResult::Failure("empty bitmap");
  try {
    platform::AtomicFile File;
    if (!File.Open(FileName)) return TMediaResult::Failure(File.Error());
    const int W = Bitmap.Width();
    std::vector<uint8_t> Row(size_t(W) * 2);
    for (int Y = 0; Y < Bitmap.Height(); ++Y) {
      const uint8_t* P = Bitmap.ScanLine(Y);
      for (int X = 0; X < W; ++X, P += 3) {
        // Scan lines hold blue, green, red in that order, hence the reversed indices.
        uint16_t Word = PackPhonePixel(P[2], P[1], P[0]);
        Row[size_t(X) * 2] = uint8_t(Word);
        Row[size_t(X) * 2 + 1] = uint8_t(Word >> 8);
      }
      // Leaving the loop early is not treated as an error here; the code counts on Commit to fail
      // after a failed write.
      if (!File.Write(Row.data(), Row.size())) break;
    }
    if (!File.Commit()) return TMediaResult::Failure(File.Error());
    return TMediaResult::Success();
  } catch (const std::bad_alloc&) {
    return TMediaResult::Failure("out of memory for the picture");
  }
}

TMediaResult AniToBitmap(const std::string& FileName, TBitmap& Bitmap, int Width, int Height, int Bpp) {
  // These checks come first because Width and Bpp / 8 are divisors below; a depth under 8 would
  // make the second one zero.
  if (Width <= 0) return TMediaResult::Failure("phone picture width must be positive");
  if (Bpp < 8 || Bpp > 32) return TMediaResult::Failure("phone picture depth out of range");
  if (Height < 0) return TMediaResult::Failure("phone picture height is negative");
  try {
    TSourceFile File;
    std::string Error;
    if (!File.Open(FileName, Error)) return TMediaResult::Failure(Error);
    const int64_t Size = File.Size();
    int64_t Rows = Height;
    // A file of 40960 bytes with Width 128 and Bpp 16 gives 40960 / 128 / 2 = 160 rows. Bytes
    // after the last whole row are ignored.
    if (Rows == 0) Rows = (Size / Width) / (Bpp / 8);
    if (Rows == 0) return TMediaResult::Failure("phone picture holds no whole row");
    // Rows may come straight from the file size, so it is bounded here before it is multiplied,
    // narrowed to int and used to allocate.
    if (!TBitmap::SizeAllowed(Width, Rows)) return TMediaResult::Failure("phone picture size out of range");
    const int64_t RowBytes = int64_t(Width) * Bpp / 8;
    if (RowBytes * Rows > Size)
      return TMediaResult::Failure("phone picture file is shorter than " + std::to_string(Rows) + " rows");

    // Other depths set no pixel: the bitmap keeps its pixels when it keeps its size.
    const bool SameSize = Bitmap.Width() == Width && Bitmap.Height() == Rows;
    // Decoding goes into a separate bitmap, so a read error halfway through leaves the caller's
    // pixels alone.
    TBitmap Fresh;
    // The copy is needed only when the old pixels have to survive; at 16 bits each of them is
    // overwritten anyway.
    if (SameSize && Bpp != 16)
      Fresh = Bitmap;
    else
      Fresh.SetSize(Width, int(Rows));

    std::vector<uint8_t> Row(static_cast<size_t>(RowBytes));
    for (int Y = 0; Y < Rows; ++Y) {
      if (!File.ReadExact(Row.data(), Row.size())) return TMediaResult::Failure("cannot read " + FileName);
      // The row has been read by now, so a read error is reported for depths that set no pixel as
      // well.
      if (Bpp != 16) continue;
      uint8_t* P = Fresh.ScanLine(Y);
      for (int X = 0; X < Width; ++X, P += 3)
        UnpackPhonePixel(uint16_t(Row[size_t(X) * 2] | Row[size_t(X) * 2 + 1] << 8), P[2], P[1], P[0]);
    }
    Bitmap.Swap(Fresh);
    return TMediaResult::Success();
  } catch (const std::bad_alloc&) {
    return TMediaResult::Failure("out of memory for the picture");
  }
}

namespace {

// The average of the source pixels in columns X0..X1-1 of rows Y0..Y1-1.
void AveragePixel(const TBitmap& Source, int X0, int X1, int Y0, int Y1, uint8_t* Out) {
  uint64_t Sum[3] = {0, 0, 0};
  for (int Y = Y0; Y < Y1; ++Y) {
    const uint8_t* P = Source.ScanLine(Y) + size_t(X0) * 3;
    for (int X = X0; X < X1; ++X, P += 3)
      for (int C = 0; C < 3; ++C) Sum[C] += P[C];
  }
  // Cannot be zero, since Cell hands out ranges of at least one pixel in both directions.
  const uint64_t Count = uint64_t(X1 - X0) * uint64_t(Y1 - Y0);
  // Half the count is added to round to nearest: 10 and 13 average to (23 + 1) / 2 = 12.
  for (int C = 0; C < 3; ++C) Out[C] = uint8_t((Sum[C] + Count / 2) / Count);
}

// Source cell I of N cells over Length pixels: [first, end), never empty.
std::pair<int, int> Cell(int I, int N, int Length) {
  // Shrinking 10 pixels to 4 gives the cells 0-1, 2-4, 5-6 and 7-9, without gap or overlap.
  // Enlarging 2 to 4 would give empty cells, so the minimum of one pixel repeats the sources as 0,
  // 0, 1, 1. The 64-bit product keeps large sizes from overflowing.
  const int First = int(int64_t(I) * Length / N);
  return {First, std::max(First + 1, int(int64_t(I + 1) * Length / N))};
}

}  // namespace

TMediaResult FitPicture(TBitmap& Bitmap, int Width, int Height) {
  // Sizes of 0, the defaults of PictureToAniFile, switch fitting off. An empty bitmap must stop
  // here too, because its sides are divisors below; BitmapToAni then reports it.
  if (Width < 1 || Height < 1 || Bitmap.Empty()) return TMediaResult::Success();
  if (Bitmap.Width() == Width && Bitmap.Height() == Height) return TMediaResult::Success();
  try {
    TBitmap Fitted;
    if (!Fitted.SetSize(Width, Height)) return TMediaResult::Failure("phone picture size out of range");
    // The side that fills the frame decides the scale; the other is centred.
    const int64_t SW = Bitmap.Width(), SH = Bitmap.Height();
    // Compares Width / SW with Height / SH by cross-multiplying, which avoids fractions. For 640 x
    // 480 into 128 x 160, 61440 <= 102400, so the width is filled, DH becomes (61440 + 320) / 640
    // = 96 and Top is 32.
    const bool FillsWidth = int64_t(Width) * SH <= int64_t(Height) * SW;
    // The minimum of 1 keeps very flat or narrow pictures visible: 1000 x 1 into 100 x 100 would
    // otherwise round to a height of 0.
    const int DW = FillsWidth ? Width : std::max(1, int((SW * Height + SH / 2) / SH));
    const int DH = FillsWidth ? std::max(1, int((SH * Width + SW / 2) / SW)) : Height;
    // With an odd remainder the extra black column or row ends up on the right or at the bottom.
    const int Left = (Width - DW) / 2, Top = (Height - DH) / 2;
    for (int Y = 0; Y < DH; ++Y) {
      const auto [Y0, Y1] = Cell(Y, DH, int(SH));
      uint8_t* Row = Fitted.ScanLine(Top + Y) + size_t(Left) * 3;
      for (int X = 0; X < DW; ++X) {
        const auto [X0, X1] = Cell(X, DW, int(SW));
        AveragePixel(Bitmap, X0, X1, Y0, Y1, Row + size_t(X) * 3);
      }
    }
    Bitmap.Swap(Fitted);
    return TMediaResult::Success();
  } catch (const std::bad_alloc&) {
    return TMediaResult::Failure("out of memory for the picture");
  }
}

TMediaResult PictureToAniFile(const std::string& PictureFile, const std::string& AniFile, int Width,
                              int Height) {
  // This size matters only if LoadPicture does not know the extension and leaves the bitmap alone;
  // a decoded picture brings its own size.
  TBitmap Bitmap(128, 128);
  if (auto R = LoadPicture(Bitmap, PictureFile); !R) return R;
  if (auto R = FitPicture(Bitmap, Width, Height); !R) return R;
  return BitmapToAni(Bitmap, AniFile);
}

TMediaResult AniToBmpFile(const std::string& AniFile, const std::string& BmpFile, int Width, int Height,
                          int Bpp) {
  TBitmap Bitmap(128, 128);
  if (auto R = AniToBitmap(AniFile, Bitmap, Width, Height, Bpp); !R) return R;
  // AniToBitmap has closed its source by now and all pixels are in memory, which is why both names
  // may be the same.
  return Bitmap.SaveToFile(BmpFile);
}

// ---- melodies --------------------------------------------------------------------

namespace {

// Copies Source from offset From to its end into Target in blocks of 64 KiB.
bool CopyFrom(TSourceFile& Source, int64_t From, platform::AtomicFile& Target, std::string& Error) {
  // Nothing to copy is a success: the target stays empty and the caller still commits it.
  if (From >= Source.Size()) return true;
  if (!Source.Seek(From)) {
    Error = "cannot seek in the source";
    return false;
  }
  std::vector<char> Block(kCopyBlock);
  for (int64_t Position = From; Position < Source.Size();) {
    // The limit is the size noted when the source was opened, so bytes appended to it during the
    // copy are not taken.
    size_t Want = size_t(std::min<int64_t>(Source.Size() - Position, int64_t(kCopyBlock)));
    size_t Got = Source.Read(Block.data(), Want);
    // Bytes are still due here, so reading none means that the source shrank or failed. A merely
    // short read just goes round the loop again.
    if (Got == 0) {
      Error = "cannot read the source";
      return false;
    }
    if (!Target.Write(Block.data(), Got)) return true;  // Commit reports the write error
    Position += int64_t(Got);
  }
  return true;
}

// The longest prefix of Text within MaxBytes that does not end inside a UTF-8
// sequence. Bytes that are not valid UTF-8 count one character each.
std::string CutUtf8(const std::string& Text, size_t MaxBytes) {
  // Past this line Text[MaxBytes] exists, which the search below starts from.
  if (Text.size() <= MaxBytes) return Text;
  auto Continuation = [&](size_t I) { return (static_cast<unsigned char>(Text[I]) & 0xC0) == 0x80; };
  // Starts at the first byte cut off and steps back over at most three continuation bytes to the
  // lead byte. "aé" is 61 C3 A9; with MaxBytes 2, Lead moves from A9 to C3, whose two bytes would
  // end at 3, so only "a" is kept.
  size_t Lead = MaxBytes;
  while (Lead > 0 && MaxBytes - Lead < 3 && Continuation(Lead)) --Lead;
  const unsigned char L = static_cast<unsigned char>(Text[Lead]);
  const size_t Length = L >= 0xF0 && L < 0xF8 ? 4 : L >= 0xE0 && L < 0xF0 ? 3 : L >= 0xC0 && L < 0xE0 ? 2 : 1;
  if (Lead < MaxBytes && Lead + Length > MaxBytes) return Text.substr(0, Lead);
  return Text.substr(0, MaxBytes);
}

}  // namespace

TMediaResult StripMelodyHeader(const std::string& Source, const std::string& Dest, int N) {
  try {
    TSourceFile In;
    platform::AtomicFile Out;
    std::string Error;
    if (!In.Open(Source, Error)) return TMediaResult::Failure(Error);
    if (!Out.Open(Dest)) return TMediaResult::Failure(Out.Error());
    // A negative offset would make Seek fail, so it is raised to 0. Returning on an error skips
    // Commit, and Dest keeps its old content.
    if (!CopyFrom(In, std::max(N, 0), Out, Error)) return TMediaResult::Failure(Error);
    if (!Out.Commit()) return TMediaResult::Failure(Out.Error());
    return TMediaResult::Success();
  } catch (const std::bad_alloc&) {
    return TMediaResult::Failure("out of memory");
  }
}

std::string MelodyHeader(const std::string& PhoneName, int N) {
  // Also protects the conversions to size_t below, where a negative N would become a huge length.
  if (N <= 0) return "";
  std::string Base = PhoneName.substr(PhoneName.rfind('/') + 1);  // npos + 1 = 0
  // Only the last extension goes: "a.b.mel" becomes "a.b".
  if (size_t Dot = Base.rfind('.'); Dot != std::string::npos) Base.resize(Dot);
  Base = CutUtf8(Base, size_t(N));
  // A name that fills all N bytes gets no terminating NUL, so a reader of the header must go by
  // its length.
  Base.resize(size_t(N), '\0');
  return Base;
}

TMediaResult AddMelodyHeader(const std::string& Source, const std::string& Dest, const std::string& PhoneName,
                             int N) {
  try {
    TSourceFile In;
    platform::AtomicFile Out;
    std::string Error;
    const std::string Header = MelodyHeader(PhoneName, N);
    if (!In.Open(Source, Error)) return TMediaResult::Failure(Error);
    if (!Out.Open(Dest)) return TMediaResult::Failure(Out.Error());
    // The result is not looked at here; as in CopyFrom, a write error is left for Commit to
    // report.
    Out.Write(Header.data(), Header.size());
    if (!CopyFrom(In, 0, Out, Error)) return TMediaResult::Failure(Error);
    if (!Out.Commit()) return TMediaResult::Failure(Out.Error());
    return TMediaResult::Success();
  } catch (const std::bad_alloc&) {
    return TMediaResult::Failure("out of memory");
  }
}

// ---- names ---------------------------------------------------------------------

std::string PadNumber(int Value, int Digits) {
  const bool Negative = Value < 0;
  // Widened to 64 bits first, because the smallest int has no positive counterpart in 32 bits.
  std::string Text = std::to_string(int64_t(Value) * (Negative ? -1 : 1));
  const int Wanted = Digits - (Negative ? 1 : 0);
  // The comparison is done in int so that a zero or negative Wanted adds nothing; as an unsigned
  // value it would ask for a huge padding.
  if (int(Text.size()) < Wanted) Text.insert(0, size_t(Wanted) - Text.size(), '0');
  return Negative ? "-" + Text : Text;
}
