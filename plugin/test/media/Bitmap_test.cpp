// SPDX-License-Identifier: GPL-2.0-or-later
// The bitmap's BMP reader and writer against files made and read by ImageMagick.

#include <climits>
#include <cstring>

#include "Zorvik/Bitmap.h"
#include "platform/test/TestFiles.h"
#include "plugin/test/media/TestPictures.h"

using namespace testpics;

namespace {

// Checks run in both directions between TBitmap and an outside encoder. The read tests paint known
// pixels into a PPM, let convert turn it into a BMP, confirm from the raw header bytes that the
// wanted variant came out, and only then load it and compare pixels. The damage test alters good
// files made the same way and demands a failed load that leaves the old bitmap intact. The write
// tests save a bitmap and let convert, then TBitmap itself, read it back. Byte helpers and the
// case table are shared, and some tests pick table entries by index.
uint32_t Le32At(const std::string& B, size_t At) {
  uint32_t V;
  std::memcpy(&V, B.data() + At, 4);
  return V;
}
uint16_t Le16At(const std::string& B, size_t At) {
  uint16_t V;
  std::memcpy(&V, B.data() + At, 2);
  return V;
}
// Like the two readers above, this copies in host byte order, which matches BMP's little-endian
// fields on a little-endian host. memcpy is used because offsets such as 18 and 22 are not
// multiples of four. There is no bounds check: At + 4 must not exceed B.size().
void PutLe32At(std::string& B, size_t At, uint32_t V) { std::memcpy(B.data() + At, &V, 4); }

// Runs of one colour and single pixels, for run-length coding.
uint32_t RunsAndSingles(int X, int Y) { return X < 18 ? ManyColours(X / 6, Y) : ManyColours(X, Y); }

struct BmpCase {
  const char* Label;
  uint32_t (*Pattern)(int, int);
  const char* Options;  // convert options before the "BMPx:" target
  int Bpp;
  // Expected value of the header field, not an input to convert: 0 is uncompressed, 1 is 8-bit
  // run-length, 3 is bit masks. The BMP2 cases have no such field, so theirs is not compared.
  uint32_t Compression;
  bool TopDown;  // rows stored from the top: written flipped, height made negative
};

// The order matters: other tests take entry 3 (run-length) and entry 6 (24 bit) by index, so new
// cases belong after those.
const BmpCase kBmpCases[] = {
    {"1 bit", TwoColours, "-type Bilevel -compress None BMP3:", 1, 0, false},
    {"4 bit", SixteenColours, "-type Palette -compress None BMP3:", 4, 0, false},
    {"8 bit", ManyColours, "-type Palette -compress None BMP3:", 8, 0, false},
    {"8 bit RLE", RunsAndSingles, "-type Palette -compress RLE BMP3:", 8, 1, false},
    {"16 bit 5-5-5", PureColours, "-define bmp:subtype=RGB555 BMP:", 16, 3, false},
    {"16 bit 5-6-5", PureColours, "-define bmp:subtype=RGB565 BMP:", 16, 3, false},
    {"24 bit", ManyColours, "-type TrueColor BMP3:", 24, 0, false},
    {"32 bit", ManyColours, "-alpha set -define bmp3:alpha=true BMP3:", 32, 0, false},
    {"32 bit masks", ManyColours, "-type TrueColorAlpha BMP:", 32, 3, false},
    {"old header, 8 bit", ManyColours, "-type Palette -compress None BMP2:", 8, 0, false},
    {"old header, 24 bit", ManyColours, "-type TrueColor BMP2:", 24, 0, false},
    {"1 bit top-down", TwoColours, "-type Bilevel -compress None BMP3:", 1, 0, true},
    {"8 bit top-down", ManyColours, "-type Palette -compress None BMP3:", 8, 0, true},
    {"24 bit top-down", ManyColours, "-type TrueColor BMP3:", 24, 0, true},
    {"32 bit top-down", ManyColours, "-alpha set -define bmp3:alpha=true BMP3:", 32, 0, true},
};

class BmpRead : public ScratchTest {
 protected:
  // A BMP of Width x Height made by convert from Pattern.
  std::string MakeBmp(const BmpCase& C, int Width, int Height) {
    const std::string Ppm = Path("source.ppm");
    std::string Bmp = Path("picture.bmp");
    WritePpm(Ppm, Width, Height, C.Pattern);
    // Flipping before encoding puts the source's top row first in the bottom-up file that convert
    // writes. The negated height below then makes that first row the top again.
    Convert("'" + Ppm + "' " + (C.TopDown ? "-flip " : "") + C.Options + "'" + Bmp + "'");
    std::string Bytes = ReadBytes(Bmp);
    if (C.TopDown) {
      // Offset 22 is the four-byte height of the BMP3 header, which all top-down cases use. For a
      // height of 5 the stored value is 0xFFFFFFFB, which is -5 in two's complement.
      PutLe32At(Bytes, 22, uint32_t(-Height));
      WriteBytes(Bmp, Bytes);
    }
    return Bmp;
  }
};

TEST_F(BmpRead, EveryFormatGivesThePixelsOfItsSource) {
  // At 24 bits a row is 37 * 3 = 111 bytes, stored as 112; at 8 bits 37 bytes are stored as 40; at
  // 1 bit 5 bytes are stored as 8.
  const int W = 37, H = 5;  // an odd width: every row carries padding
  for (const BmpCase& C : kBmpCases) {
    SCOPED_TRACE(C.Label);
    const std::string Bmp = MakeBmp(C, W, H);
    const std::string Bytes = ReadBytes(Bmp);
    if (Le32At(Bytes, 14) == 12) {  // the old 12-byte header: 16-bit fields, no compression
      ASSERT_EQ(Le16At(Bytes, 24), C.Bpp) << "convert wrote another depth";
    } else {
      // The longer headers give width and height four bytes each instead of two, which moves the
      // depth from offset 24 to 28, with compression following at 30.
      ASSERT_EQ(Le16At(Bytes, 28), C.Bpp) << "convert wrote another depth";
      ASSERT_EQ(Le32At(Bytes, 30), C.Compression) << "convert wrote another compression";
    }
    // Holds in both directions: the old header must appear exactly when the options ask for it, or
    // the case would test another format than its label says.
    ASSERT_EQ(Le32At(Bytes, 14) == 12, std::string(C.Options).find("BMP2:") != std::string::npos);
    // The bitmap starts at another size, so the load must also resize it.
    TBitmap Bitmap(128, 128);
    TMediaResult R = Bitmap.LoadFromFile(Bmp);
    ASSERT_TRUE(R.Ok) << R.Error;
    EXPECT_TRUE(SamePixels(Bitmap, W, H, C.Pattern));
  }
}

TEST_F(BmpRead, PictureWiderThanAnyFixedRowBuffer) {
  const std::string Bmp = MakeBmp(kBmpCases[6], 2000, 3);
  TBitmap Bitmap;
  ASSERT_TRUE(Bitmap.LoadFromFile(Bmp).Ok);
  EXPECT_TRUE(SamePixels(Bitmap, 2000, 3, ManyColours));
}

struct Damage {
  const char* Label;
  bool FromRle;  // damage the run-length coded file instead of the 24-bit one
  void (*Apply)(std::string& Bytes);
};

// The offsets fit the header both source files share: 10 is the start of the pixel data, 18 the
// width, 22 the height, 28 the depth, 30 the compression. INT_MIN has a case of its own because a
// negative height is normally negated, and this one has no positive int counterpart.
const Damage kDamages[] = {
    {"empty file", false, [](std::string& B) { B.clear(); }},
    {"not a BMP", false, [](std::string& B) { B[0] = 'X'; }},
    {"header cut off", false, [](std::string& B) { B.resize(30); }},
    {"pixel rows cut off", false, [](std::string& B) { B.resize(B.size() / 2); }},
    {"run-length data cut off", true, [](std::string& B) { B.resize(B.size() - 40); }},
    {"absurd size", false, [](std::string& B) { PutLe32At(B, 18, 100000), PutLe32At(B, 22, 100000); }},
    {"height of INT_MIN", false, [](std::string& B) { PutLe32At(B, 22, 0x80000000u); }},
    {"width 0", false, [](std::string& B) { PutLe32At(B, 18, 0); }},
    {"7 bits per pixel", false, [](std::string& B) { B[28] = 7; }},
    {"embedded PNG", false, [](std::string& B) { PutLe32At(B, 30, 5); }},
    {"pixel data beyond the end", false, [](std::string& B) { PutLe32At(B, 10, 0x7FFFFFFF); }},
};

TEST_F(BmpRead, DamagedFilesFailAndLeaveTheBitmapAlone) {
  const std::string Plain = ReadBytes(MakeBmp(kBmpCases[6], 37, 5));
  const std::string Rle = ReadBytes(MakeBmp(kBmpCases[3], 37, 5));
  for (const Damage& D : kDamages) {
    SCOPED_TRACE(D.Label);
    std::string Bytes = D.FromRle ? Rle : Plain;
    D.Apply(Bytes);
    WriteBytes(Path("damaged.bmp"), Bytes);
    // The marked pixel is the last one of the 3 x 2 bitmap, so a resize, a clear or a partial
    // decode before the failure would show in the checks below.
    TBitmap Bitmap(3, 2);
    Bitmap.SetPixel(2, 1, 1, 2, 3);
    TMediaResult R = Bitmap.LoadFromFile(Path("damaged.bmp"));
    EXPECT_FALSE(R.Ok);
    EXPECT_FALSE(R.Error.empty());
    EXPECT_EQ(Bitmap.Width(), 3);
    EXPECT_EQ(Bitmap.Height(), 2);
    EXPECT_EQ(Bitmap.PixelRGB(2, 1), 0x010203u);
  }
}

TEST_F(BmpRead, MissingFileAndFolderFail) {
  TBitmap Bitmap;
  EXPECT_FALSE(Bitmap.LoadFromFile(Path("none.bmp")).Ok);
  // On Linux a folder can be opened for reading and fails only at the first read, so this takes
  // another path than a missing file.
  EXPECT_FALSE(Bitmap.LoadFromFile(Dir.string()).Ok);
  EXPECT_TRUE(Bitmap.Empty());
}

TEST(BitmapSize, LimitsAreEnforced) {
  EXPECT_TRUE(TBitmap::SizeAllowed(1, 1));
  EXPECT_TRUE(TBitmap::SizeAllowed(8192, 8192));
  EXPECT_FALSE(TBitmap::SizeAllowed(8192, 8193));
  EXPECT_FALSE(TBitmap::SizeAllowed(0, 10));
  EXPECT_FALSE(TBitmap::SizeAllowed(10, -1));
  // A constructor has no result to return, so a refused size shows as an empty bitmap; SetSize
  // below returns false and keeps the old size.
  TBitmap Huge(100000, 100000);
  EXPECT_TRUE(Huge.Empty());
  TBitmap Fine(4, 3);
  EXPECT_FALSE(Fine.SetSize(-5, 3));
  EXPECT_EQ(Fine.Width(), 4);
}

using BmpWrite = ScratchTest;

TEST_F(BmpWrite, ConvertReadsWhatTheWriterWrote) {
  for (int W : {37, 2000}) {
    SCOPED_TRACE(W);
    const int H = 5;
    TBitmap Bitmap(W, H);
    for (int Y = 0; Y < H; ++Y)
      for (int X = 0; X < W; ++X) {
        uint32_t C = ManyColours(X, Y);
        Bitmap.SetPixel(X, Y, uint8_t(C >> 16), uint8_t(C >> 8), uint8_t(C));
      }
    const std::string Bmp = Path("out.bmp");
    TMediaResult R = Bitmap.SaveToFile(Bmp);
    ASSERT_TRUE(R.Ok) << R.Error;
    const std::string Bytes = ReadBytes(Bmp);
    EXPECT_EQ(Le16At(Bytes, 28), 24);
    // 14 bytes of file header and 40 of picture header make 54, and each row is rounded up to four
    // bytes. Width 37 gives 54 + 112 * 5 = 614; width 2000 needs no padding and gives 54 + 6000 *
    // 5 = 30054.
    EXPECT_EQ(Bytes.size(), 54 + size_t((W * 3 + 3) / 4 * 4) * H);

    const std::string Rgb = DecodeWithConvert(Bmp, Path("decoded"));
    // Must stay an ASSERT: the loop below indexes the raw bytes without a further check.
    ASSERT_EQ(Rgb.size(), size_t(W) * H * 3);
    for (int Y = 0; Y < H; ++Y)
      for (int X = 0; X < W; ++X) {
        const auto* P = reinterpret_cast<const uint8_t*>(Rgb.data()) + (size_t(Y) * W + X) * 3;
        ASSERT_EQ(uint32_t(P[0] << 16 | P[1] << 8 | P[2]), ManyColours(X, Y)) << X << "," << Y;
      }
    TBitmap Again;
    ASSERT_TRUE(Again.LoadFromFile(Bmp).Ok);
    EXPECT_TRUE(SamePixels(Again, W, H, ManyColours));
  }
}

TEST_F(BmpWrite, FailedWriteKeepsTheOldFileAndLeavesNoTemporaryFile) {
  const std::string Bmp = Path("kept.bmp");
  WriteBytes(Bmp, "old contents");
  // Files of this process may not grow beyond 1000 bytes: the write fails half-way.
  TMediaResult R;
  {
    // A 100 x 100 picture needs 54 + 300 * 100 = 30054 bytes, far over the limit. The limit object
    // lives only in this block, while R is declared outside so the result can be checked
    // afterwards.
    testfiles::FileSizeLimit Limit(1000);
    R = TBitmap(100, 100).SaveToFile(Bmp);
  }
  EXPECT_FALSE(R.Ok);
  EXPECT_FALSE(R.Error.empty());
  EXPECT_EQ(ReadBytes(Bmp), "old contents");
  EXPECT_EQ(Listing(), std::vector<std::string>{"kept.bmp"});
}

TEST_F(BmpWrite, EmptyBitmapAndMissingFolderFail) {
  EXPECT_FALSE(TBitmap().SaveToFile(Path("empty.bmp")).Ok);
  EXPECT_FALSE(TBitmap(2, 2).SaveToFile(Path("no/such/folder.bmp")).Ok);
  EXPECT_TRUE(Listing().empty());
}

}  // namespace
