// SPDX-License-Identifier: GPL-2.0-or-later
// Phone pictures, JPEG and GIF decoding of pictures made by ImageMagick,
// melody headers and number padding.
#include <cstring>

#include "Zorvik/Media.h"
#include "plugin/test/media/TestPictures.h"

using namespace testpics;

namespace {

// Checks the media functions against expected values found independently: fixed bytes, the
// painting pattern, or what convert and identify report. Most tests write a source into a scratch
// folder, call one function, and compare the resulting bytes or pixels. Failure tests also look at
// what must not change, namely the caller's bitmap, an existing target file and the folder
// listing. Scaling, pixel packing and name handling are tested in memory, without files.
std::string Hex(const std::string& Bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string Out;
  // The loop variable is unsigned on purpose: as a signed char, a byte such as 0xF8 would be
  // negative and C >> 4 would index before the digit table.
  for (unsigned char C : Bytes) {
    if (!Out.empty()) Out += ' ';
    Out += kDigits[C >> 4], Out += kDigits[C & 15];
  }
  return Out;
}

TBitmap FromPattern(int W, int H, const TPattern& Pattern) {
  TBitmap B(W, H);
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) {
      uint32_t C = Pattern(X, Y);
      // Each cast keeps the low eight bits, so no masks are needed: 0x102030 gives 0x10, 0x20 and
      // 0x30.
      B.SetPixel(X, Y, uint8_t(C >> 16), uint8_t(C >> 8), uint8_t(C));
    }
  return B;
}

// ---- the phone's picture format ------------------------------------------------

using PhonePicture = ScratchTest;

TEST_F(PhonePicture, RedAndWhiteGiveTheirFourBytes) {
  TBitmap B(2, 1);
  B.SetPixel(0, 0, 255, 0, 0);
  B.SetPixel(1, 0, 255, 255, 255);
  ASSERT_TRUE(BitmapToAni(B, Path("p.ani")).Ok);
  // Words are stored low byte first, with red in bits 11 to 15, green in 6 to 10, blue in 0 to 4
  // and bit 5 left clear. Red is 31 << 11 = 0xF800, written 00 F8; white is 0xFFDF, written DF FF.
  EXPECT_EQ(Hex(ReadBytes(Path("p.ani"))), "00 F8 DF FF");
}

TEST_F(PhonePicture, WordsBecomeComponents) {
  struct {
    uint16_t Word;
    uint32_t Rgb;
  } const kCases[] = {
      {0xFFFF, 0xFFFFFF},  // white
      {0x0020, 0x000000},  // only the unused bit: black
      {0xFFDF, 0xFFFFFF}, {0xF800, 0xFF0000}, {uint16_t(16 << 11 | 16 << 6 | 16), 0x848484},  // 16 gives 132
  };
  std::string Bytes;
  for (const auto& C : kCases) Bytes += char(C.Word & 0xFF), Bytes += char(C.Word >> 8);
  WriteBytes(Path("w.ani"), Bytes);
  TBitmap B;
  ASSERT_TRUE(AniToBitmap(Path("w.ani"), B, 5, 1, 16).Ok);
  for (int X = 0; X < 5; ++X) EXPECT_EQ(B.PixelRGB(X, 0), kCases[X].Rgb) << X;
}

TEST(PhonePixel, ComponentScaling) {
  EXPECT_EQ(PackPhonePixel(128, 128, 128), 16 << 11 | 16 << 6 | 16);  // 15.56 -> 16
  uint8_t R, G, B;
  UnpackPhonePixel(16 << 11 | 16 << 6 | 16, R, G, B);  // 131.6 -> 132
  EXPECT_EQ(R, 132);
  EXPECT_EQ(G, 132);
  EXPECT_EQ(B, 132);
  // Every 5-bit value survives the way back and forth.
  for (unsigned C5 = 0; C5 < 32; ++C5) {
    // The 8-bit value is rounded by at most half a unit while one 5-bit step spans about 8.2
    // units, so packing must return to the start: 16 becomes 132, and 132 * 31 / 255 = 16.05
    // becomes 16 again.
    UnpackPhonePixel(uint16_t(C5 << 11 | C5 << 6 | C5), R, G, B);
    EXPECT_EQ(PackPhonePixel(R, G, B), C5 << 11 | C5 << 6 | C5) << C5;
  }
}

TEST_F(PhonePicture, HeightComesFromTheFileSize) {
  // Height 0 asks for the height to be worked out: a row takes 128 * 2 = 256 bytes, and 40960 /
  // 256 = 160 rows.
  WriteBytes(Path("h.ani"), std::string(40960, '\xFF'));
  TBitmap B(128, 128);
  ASSERT_TRUE(AniToBitmap(Path("h.ani"), B, 128, 0, 16).Ok);
  EXPECT_TRUE(SamePixels(B, 128, 160, [](int, int) { return 0xFFFFFFu; }));
}

TEST_F(PhonePicture, OtherDepthsSizeTheBitmapButSetNoPixel) {
  WriteBytes(Path("d.ani"), std::string(64 * 32, '\xFF'));
  TBitmap Resized(128, 128);
  Resized.SetPixel(0, 0, 9, 9, 9);
  // The size changes here, so the bitmap comes back black, the marked pixel included. In the
  // second half the size already fits and the old pixels must survive, although the call reports
  // success in both.
  ASSERT_TRUE(AniToBitmap(Path("d.ani"), Resized, 64, 32, 8).Ok);
  EXPECT_TRUE(SamePixels(Resized, 64, 32, [](int, int) { return 0u; }));

  TBitmap Kept = FromPattern(64, 32, ManyColours);
  ASSERT_TRUE(AniToBitmap(Path("d.ani"), Kept, 64, 32, 8).Ok);
  EXPECT_TRUE(SamePixels(Kept, 64, 32, ManyColours));
}

TEST_F(PhonePicture, UnusableGeometryOrShortFileFails) {
  WriteBytes(Path("s.ani"), std::string(100, '\0'));
  // The file has 100 bytes. Ten pixels at 16 bits make 20-byte rows, so five rows exist and a
  // height of 6 is refused; 60 pixels need 120 bytes, so not even one row fits.
  struct {
    const char* Label;
    int Width, Height, Bpp;
  } const kCases[] = {
      {"width 0", 0, 0, 16},           {"negative width", -4, 2, 16},
      {"bpp below 8", 10, 0, 4},       {"absurd bpp", 10, 1, 4096},
      {"negative height", 10, -1, 16}, {"fewer rows than height", 10, 6, 16},  // 5 rows of 20 bytes only
      {"no whole row", 60, 0, 16},     {"absurd size", 1 << 20, 1 << 20, 16},
  };
  for (const auto& C : kCases) {
    SCOPED_TRACE(C.Label);
    TBitmap B(3, 3);
    B.SetPixel(1, 1, 7, 7, 7);
    TMediaResult R = AniToBitmap(Path("s.ani"), B, C.Width, C.Height, C.Bpp);
    EXPECT_FALSE(R.Ok);
    EXPECT_FALSE(R.Error.empty());
    EXPECT_EQ(B.Width(), 3);
    EXPECT_EQ(B.PixelRGB(1, 1), 0x070707u);
  }
}

TEST_F(PhonePicture, WidePictureRoundTrip) {
  const TBitmap Wide = FromPattern(2000, 4, PureColours);
  ASSERT_TRUE(BitmapToAni(Wide, Path("wide.ani")).Ok);
  EXPECT_EQ(ReadBytes(Path("wide.ani")).size(), 2000u * 4 * 2);
  TBitmap Back;
  // The height is derived again: 16000 bytes / 4000 per row = 4. An exact match is possible
  // because PureColours uses only the components 0 and 255, which 5 bits keep.
  ASSERT_TRUE(AniToBitmap(Path("wide.ani"), Back, 2000, 0, 16).Ok);
  EXPECT_TRUE(SamePixels(Back, 2000, 4, PureColours));
}

TEST_F(PhonePicture, AniToBmpFileReplacesTheDownloadInPlace) {
  ASSERT_TRUE(BitmapToAni(FromPattern(128, 128, PureColours), Path("logo.bmp")).Ok);
  // Source and target are the same path, so the phone pixels must all be read before the BMP takes
  // the file's place. The listing below shows that no second file remains.
  TMediaResult R = AniToBmpFile(Path("logo.bmp"), Path("logo.bmp"), 128, 128, 16);
  ASSERT_TRUE(R.Ok) << R.Error;
  TBitmap B;
  ASSERT_TRUE(B.LoadFromFile(Path("logo.bmp")).Ok);
  EXPECT_TRUE(SamePixels(B, 128, 128, PureColours));
  EXPECT_EQ(Listing(), std::vector<std::string>{"logo.bmp"});
}

// ---- decoding pictures made by a real encoder -----------------------------------

using Pictures = ScratchTest;

struct EncodedCase {
  const char* Label;
  const char* Options;  // convert options and the output type prefix
  const char* Name;     // output file name
  uint32_t (*Pattern)(int, int);
  // Largest difference allowed per colour component: zero for GIF and BMP, which keep these pixels
  // exactly, and more for JPEG, which is lossy.
  int Tolerance;
  const char* Property;  // what identify must say of the file, to be sure of its kind
  const char* Value;
};

// Flat blocks of colour, so that JPEG keeps them close.
uint32_t Blocks(int X, int Y) { return PureColours(X / 16, Y / 16); }

// Some names carry upper-case extensions, so the choice of decoder must ignore case. "NonesRGB" is
// two answers printed without a gap, interlace "None" and colour space "sRGB".
const EncodedCase kEncoded[] = {
    {"baseline JPEG", "-quality 95", "p.jpg", Blocks, 40, "%[interlace]%[colorspace]", "NonesRGB"},
    {"progressive JPEG", "-quality 95 -interlace Plane", "p.jpeg", Blocks, 40, "%[interlace]", "JPEG"},
    {"grey JPEG", "-colorspace Gray -quality 95", "g.JPG",
     [](int X, int Y) { return ((X / 16 + Y / 16) % 2) ? 0xFFFFFFu : 0x000000u; }, 24, "%[colorspace]",
     "Gray"},
    {"CMYK JPEG", "-colorspace CMYK -quality 95", "c.jpg", Blocks, 40, "%[colorspace]", "CMYK"},
    {"GIF", "", "p.gif", SixteenColours, 0, "%[interlace]", "None"},
    {"interlaced GIF", "-interlace GIF", "i.GIF", SixteenColours, 0, "%[interlace]", "GIF"},
    {"BMP", "-type TrueColor", "p.bmp", ManyColours, 0, "%[bit-depth]", "8"},
};

TEST_F(Pictures, LoadPictureDecodesWhatConvertEncoded) {
  const int W = 64, H = 48;
  for (const EncodedCase& C : kEncoded) {
    SCOPED_TRACE(C.Label);
    const std::string Ppm = Path("src.ppm"), Out = Path(C.Name);
    WritePpm(Ppm, W, H, C.Pattern);
    Convert("'" + Ppm + "' " + C.Options + " '" + Out + "'");
    // Without this check, a convert that ignored an option would leave, say, the progressive or
    // CMYK case testing a plain JPEG.
    ASSERT_EQ(Identify(Out, C.Property), C.Value);
    TBitmap B(128, 128);
    TMediaResult R = LoadPicture(B, Out);
    ASSERT_TRUE(R.Ok) << R.Error;
    EXPECT_TRUE(SamePixels(B, W, H, C.Pattern, C.Tolerance));
  }
}

TEST_F(Pictures, JpegPixelsMatchConvertsOwnDecoding) {
  WritePpm(Path("src.ppm"), 200, 120, ManyColours);
  Convert("'" + Path("src.ppm") + "' -quality 80 '" + Path("p.jpg") + "'");
  // ManyColours is not flat, so JPEG loss would make the source a poor reference. Comparing with
  // convert's decoding of the same file cancels that loss and leaves only decoder differences,
  // hence the small tolerance of 2.
  const std::string Rgb = DecodeWithConvert(Path("p.jpg"), Path("ref"));
  TBitmap B;
  ASSERT_TRUE(LoadJpegFile(B, Path("p.jpg")).Ok);
  ASSERT_EQ(Rgb.size(), size_t(200) * 120 * 3);
  // Both use libjpeg; decoders may differ by rounding in colour conversion.
  EXPECT_TRUE(SamePixels(
      B, 200, 120,
      [&](int X, int Y) {
        const auto* P = reinterpret_cast<const uint8_t*>(Rgb.data()) + (size_t(Y) * 200 + X) * 3;
        return uint32_t(P[0] << 16 | P[1] << 8 | P[2]);
      },
      2));
}

TEST_F(Pictures, GifGivesItsFirstFrameOnly) {
  // The frames have different solid colours, so decoding the second one or blending the two would
  // change the pixels.
  Convert("-size 6x4 xc:'#102030' -size 6x4 xc:'#A0B0C0' -loop 0 '" + Path("anim.gif") + "'");
  TBitmap B;
  ASSERT_TRUE(LoadPicture(B, Path("anim.gif")).Ok);
  EXPECT_TRUE(SamePixels(B, 6, 4, [](int, int) { return 0x102030u; }));
}

TEST_F(Pictures, GifTransparentPixelsShowTheBackground) {
  WritePpm(Path("src.ppm"), 8, 4, PureColours);
  Convert("'" + Path("src.ppm") + "' -transparent red '" + Path("t.gif") + "'");
  const std::string Bytes = ReadBytes(Path("t.gif"));
  // The background colour is entry SBackGroundColor of the global table.
  const auto* U = reinterpret_cast<const uint8_t*>(Bytes.data());
  // Byte 10 holds the screen flags, whose top bit announces a global colour table, and byte 11 the
  // background index. The table starts at 13, after a 6-byte signature and a 7-byte screen
  // descriptor, with three bytes per entry: index 2 would lie at 13 + 6 = 19.
  ASSERT_TRUE(U[10] & 0x80) << "no global colour table";
  const uint8_t* Bg = U + 13 + 3 * U[11];
  const uint32_t Background = uint32_t(Bg[0] << 16 | Bg[1] << 8 | Bg[2]);
  TBitmap B;
  ASSERT_TRUE(LoadGifFile(B, Path("t.gif")).Ok);
  EXPECT_TRUE(SamePixels(B, 8, 4, [&](int X, int Y) {
    uint32_t C = PureColours(X, Y);
    // Red is the colour made transparent above, so exactly those pixels are expected to show the
    // background instead.
    return C == 0xFF0000 ? Background : C;
  }));
}

TEST_F(Pictures, OtherExtensionsLeaveTheBitmapAsItWas) {
  WritePpm(Path("src.ppm"), 10, 10, PureColours);
  Convert("'" + Path("src.ppm") + "' '" + Path("p.png") + "'");
  TBitmap B(128, 128);
  B.SetPixel(5, 5, 1, 2, 3);
  // Success does not mean that a picture was decoded: an extension the loader does not handle is
  // no error. IsPictureFile is what tells the two situations apart.
  EXPECT_TRUE(LoadPicture(B, Path("p.png")).Ok);
  EXPECT_EQ(B.Width(), 128);
  EXPECT_EQ(B.Height(), 128);
  EXPECT_EQ(B.PixelRGB(5, 5), 0x010203u);
  EXPECT_FALSE(IsPictureFile(Path("p.png")));
  // The test creates no such file, so the answer has to come from the name.
  EXPECT_TRUE(IsPictureFile("/x/P.JPEG"));
}

TEST_F(Pictures, BrokenFilesFailWithoutTouchingBitmapOrTarget) {
  WritePpm(Path("src.ppm"), 64, 48, ManyColours);
  Convert("'" + Path("src.ppm") + "' -quality 90 '" + Path("good.jpg") + "'");
  Convert("'" + Path("src.ppm") + "' '" + Path("good.gif") + "'");
  const std::string Jpeg = ReadBytes(Path("good.jpg")), Gif = ReadBytes(Path("good.gif"));
  const auto* G = reinterpret_cast<const uint8_t*>(Gif.data());
  // The low three bits of the flags, n, give a table of 2^(n+1) entries of three bytes: n = 7
  // gives 3 << 8 = 768, so the head is 781 bytes. Cutting there and adding the trailer ';' leaves
  // a well-formed GIF without a frame.
  const size_t GifHead = 13 + ((G[10] & 0x80) ? 3u << ((G[10] & 7) + 1) : 0);

  struct {
    const char* Label;
    const char* Name;
    std::string Bytes;
  } const kCases[] = {
      {"JPEG cut in half", "a.jpg", Jpeg.substr(0, Jpeg.size() / 2)},
      {"JPEG header only", "b.jpg", Jpeg.substr(0, 100)},
      {"not a JPEG", "c.jpeg", "this is text, not a picture"},
      {"empty JPEG", "d.jpg", ""},
      {"GIF cut in half", "e.gif", Gif.substr(0, Gif.size() / 2)},
      {"GIF without frames", "f.gif", Gif.substr(0, GifHead) + ";"},
      {"not a GIF", "g.gif", "GIF? no"},
      {"absurd GIF screen", "h.gif",
       [&] {
         std::string B = Gif;
         // Bytes 6 to 9 are the logical screen's width and height, two bytes each, so both become
         // 65535.
         B[6] = B[7] = B[8] = B[9] = '\xFF';
         return B;
       }()},
      {"absurd JPEG size", "i.jpg",
       [&] {
         // The frame header (SOF0: FF C0, length, precision) holds height and width.
         std::string B = Jpeg;
         size_t Sof = B.find("\xFF\xC0");
         // Counted from the marker, two bytes of marker, two of length and one of precision
         // precede the height at 5 and 6 and the width at 7 and 8. Setting all four to FF makes
         // both sides 65535.
         if (Sof != std::string::npos) B[Sof + 5] = B[Sof + 6] = B[Sof + 7] = B[Sof + 8] = '\xFF';
         return B;
       }()},
  };
  // Written once before the loop: each failing conversion must leave this file alone, so it has to
  // outlast all cases.
  WriteBytes(Path("target.ani"), "previous");
  for (const auto& C : kCases) {
    SCOPED_TRACE(C.Label);
    WriteBytes(Path(C.Name), C.Bytes);
    TBitmap B(3, 3);
    B.SetPixel(0, 0, 4, 5, 6);
    TMediaResult R = LoadPicture(B, Path(C.Name));
    EXPECT_FALSE(R.Ok);
    EXPECT_FALSE(R.Error.empty());
    EXPECT_EQ(B.Width(), 3);
    EXPECT_EQ(B.PixelRGB(0, 0), 0x040506u);
    EXPECT_FALSE(PictureToAniFile(Path(C.Name), Path("target.ani")).Ok);
    EXPECT_EQ(ReadBytes(Path("target.ani")), "previous");
  }
  // The folder now also holds the sources and every case file, so the listing is searched for
  // names with a leading dot instead of being compared as a whole.
  for (const auto& Name : Listing()) EXPECT_NE(Name[0], '.') << "temporary file left: " << Name;
}

TEST_F(Pictures, WideJpegBecomesAPhonePicture) {
  WritePpm(Path("src.ppm"), 2000, 32, Blocks);
  Convert("'" + Path("src.ppm") + "' -quality 95 '" + Path("wide.jpg") + "'");
  TMediaResult R = PictureToAniFile(Path("wide.jpg"), Path("wide.ani"));
  ASSERT_TRUE(R.Ok) << R.Error;
  EXPECT_EQ(ReadBytes(Path("wide.ani")).size(), 2000u * 32 * 2);
  TBitmap B;
  ASSERT_TRUE(AniToBitmap(Path("wide.ani"), B, 2000, 0, 16).Ok);
  // The tolerance is above the 40 used for plain JPEG because packing to 5 bits adds a rounding
  // error of up to about 4 per component.
  EXPECT_TRUE(SamePixels(B, 2000, 32, Blocks, 48));
}

// A picture of another size fills the frame on its longer side, keeps its
// proportions and sits centred on black; each pixel averages what it covers.
TEST(FitPicture, ScalesIntoTheFrameKeepingProportions) {
  const TPattern LeftRedRightBlue = [](int X, int) { return X < 100 ? 0xFF0000u : 0x0000FFu; };
  // Halving this pattern makes every target pixel cover two black and two white ones, and their
  // mean of 127.5 rounds up to 128, or 0x80.
  const TPattern Checker = [](int X, int Y) { return (X + Y) % 2 ? 0xFFFFFFu : 0x000000u; };
  // 200 x 100 in a 128 x 128 frame scales by 0.64 to 128 x 64, leaving (128 - 64) / 2 = 32 black
  // rows above and below. 2 x 4 in 128 x 160 scales by 40 to 80 x 160, leaving 24 black columns on
  // each side and the colour change at column 24 + 40 = 64. The probed pixels sit on both sides of
  // these edges.
  const struct {
    const char* What;
    int SW, SH;
    TPattern Source;
    int W, H;
    std::vector<std::pair<std::pair<int, int>, uint32_t>> Pixels;  // (x, y) -> colour
  } Cases[] = {
      {"wide, shrunk: bars above and below",
       200,
       100,
       LeftRedRightBlue,
       128,
       128,
       {{{0, 31}, 0x000000u},
        {{0, 32}, 0xFF0000u},
        {{63, 64}, 0xFF0000u},
        {{64, 64}, 0x0000FFu},
        {{127, 95}, 0x0000FFu},
        {{127, 96}, 0x000000u}}},
      {"small, grown: bars left and right",
       2,
       4,
       [](int X, int) { return X ? 0x00FF00u : 0xFF0000u; },
       128,
       160,
       {{{23, 80}, 0x000000u},
        {{24, 0}, 0xFF0000u},
        {{63, 159}, 0xFF0000u},
        {{64, 0}, 0x00FF00u},
        {{103, 159}, 0x00FF00u},
        {{104, 80}, 0x000000u}}},
      {"fine detail averages to grey",
       256,
       256,
       Checker,
       128,
       128,
       {{{0, 0}, 0x808080u}, {{127, 127}, 0x808080u}}},
      {"the frame's own size stays exact",
       128,
       128,
       Checker,
       128,
       128,
       {{{0, 0}, 0x000000u}, {{1, 0}, 0xFFFFFFu}}},
  };
  for (const auto& C : Cases) {
    TBitmap B = FromPattern(C.SW, C.SH, C.Source);
    ASSERT_TRUE(FitPicture(B, C.W, C.H).Ok) << C.What;
    ASSERT_EQ(B.Width(), C.W) << C.What;
    ASSERT_EQ(B.Height(), C.H) << C.What;
    for (const auto& [At, Colour] : C.Pixels)
      EXPECT_EQ(B.PixelRGB(At.first, At.second), Colour) << C.What << " at " << At.first << "," << At.second;
  }
  TBitmap Kept = FromPattern(3, 2, Checker);
  // A frame of 0 x 0 means no scaling: the call succeeds and the picture stays as it is.
  ASSERT_TRUE(FitPicture(Kept, 0, 0).Ok);
  EXPECT_TRUE(SamePixels(Kept, 3, 2, Checker));
}

// ---- melodies -------------------------------------------------------------------

using Melody = ScratchTest;

TEST_F(Melody, HeaderIsTheNameCutOrPadded) {
  WriteBytes(Path("song.mmf"), "MMMD-data");
  // Only the part from the last dot on is dropped, so "a.b.mel" gives "a.b". Headers with padding
  // are built with an explicit length, since a plain literal would end at its first zero byte.
  struct {
    int N;
    std::string Name, Header;
  } const kCases[] = {
      {8, "melody01.mel", "melody01"},
      {10, "melody01.mel", std::string("melody01\0\0", 10)},
      {4, "melody01.mel", "melo"},
      {0, "melody01.mel", ""},
      {6, "a.b.mel", std::string("a.b\0\0\0", 6)},
      {6, "noext", std::string("noext\0", 6)},
      // Cyrillic letters take two bytes each; no letter is split.
      {5, "мелодия.mel", std::string("ме\0", 5)},
      {6, "мелодия.mel", "мел"},
  };
  for (const auto& C : kCases) {
    SCOPED_TRACE(C.Name + " " + std::to_string(C.N));
    // The header is checked alone first and then in front of the file's data, which tells a wrong
    // name cut from a wrong copy.
    EXPECT_EQ(MelodyHeader(C.Name, C.N), C.Header);
    ASSERT_TRUE(AddMelodyHeader(Path("song.mmf"), Path("out.mel"), C.Name, C.N).Ok);
    EXPECT_EQ(ReadBytes(Path("out.mel")), C.Header + "MMMD-data");
  }
}

TEST_F(Melody, HeaderOnEmptySourceAndInPlace) {
  WriteBytes(Path("empty.mmf"), "");
  // An empty source is valid and yields a file of just the header.
  ASSERT_TRUE(AddMelodyHeader(Path("empty.mmf"), Path("e.mel"), "melody02.mel", 8).Ok);
  EXPECT_EQ(ReadBytes(Path("e.mel")), "melody02");
  WriteBytes(Path("same.mmf"), "DATA");
  // With one path for both, the old data must be read before the file is replaced, or "DATA" would
  // be lost.
  ASSERT_TRUE(AddMelodyHeader(Path("same.mmf"), Path("same.mmf"), "x.mel", 2).Ok);
  EXPECT_EQ(ReadBytes(Path("same.mmf")), std::string("x\0DATA", 6));
}

TEST_F(Melody, StripKeepsTheBytesAfterTheHeader) {
  std::string Big;
  // The values repeat every 256 bytes, so a slip by any other distance shows in the contents and a
  // lost or doubled block shows in the length. The header of 17 bytes keeps the copy off block
  // boundaries.
  for (int I = 0; I < 200000; ++I) Big += char(I * 7);  // more than three 64 KiB blocks
  // A count of zero or less copies everything. A source no longer than the header gives an empty
  // file and still counts as success.
  struct {
    const char* Label;
    std::string Source;
    int N;
    std::string Expected;
  } const kCases[] = {
      {"30 of 1030", std::string(30, 'h') + std::string(1000, 'm'), 30, std::string(1000, 'm')},
      {"large file", Big, 17, Big.substr(17)},
      {"no header", "abc", 0, "abc"},
      {"negative header", "abc", -3, "abc"},
      {"only header", "hhhh", 4, ""},
      {"shorter than header", "hh", 30, ""},
  };
  for (const auto& C : kCases) {
    SCOPED_TRACE(C.Label);
    WriteBytes(Path("temp.dat"), C.Source);
    ASSERT_TRUE(StripMelodyHeader(Path("temp.dat"), Path("out.mmf"), C.N).Ok);
    EXPECT_EQ(ReadBytes(Path("out.mmf")), C.Expected);
  }
}

TEST_F(Melody, TargetNameOfMaximumLength) {
  // A temporary name made by adding two or more bytes to this one would pass the limit, so the
  // write has to work without one.
  const std::string Name = std::string(250, 'n') + ".mmf";  // 254 bytes: near the limit of 255
  WriteBytes(Path("h.mel"), "hhDATA");
  TMediaResult R = StripMelodyHeader(Path("h.mel"), Path(Name), 2);
  ASSERT_TRUE(R.Ok) << R.Error;
  EXPECT_EQ(ReadBytes(Path(Name)), "DATA");
}

TEST_F(Melody, MissingSourceWritesNothing) {
  WriteBytes(Path("old.mmf"), "old");
  EXPECT_FALSE(StripMelodyHeader(Path("none.dat"), Path("old.mmf"), 3).Ok);
  EXPECT_FALSE(AddMelodyHeader(Path("none.mmf"), Path("old.mmf"), "a.mel", 3).Ok);
  // Here the source exists and the target's folder does not, so the failure comes from the writing
  // side; the source must survive that too.
  EXPECT_FALSE(StripMelodyHeader(Path("old.mmf"), Path("no/dir/x.mmf"), 1).Ok);
  EXPECT_EQ(ReadBytes(Path("old.mmf")), "old");
  EXPECT_EQ(Listing(), std::vector<std::string>{"old.mmf"});
}

// ---- names ------------------------------------------------------------------------

TEST(PadNumberTest, Cases) {
  // Digits is a minimum width, so 123 is not cut to two places. The minus sign counts towards it:
  // -7 in three places is "-07", not "-007".
  struct {
    int Value, Digits;
    const char* Text;
  } const kCases[] = {{7, 2, "07"}, {123, 2, "123"}, {0, 2, "00"},  {10, 2, "10"},
                      {5, 0, "5"},  {-7, 3, "-07"},  {3, 4, "0003"}};
  for (const auto& C : kCases) EXPECT_EQ(PadNumber(C.Value, C.Digits), C.Text) << C.Value;
}

TEST(Extension, LoweredFromTheLastDotOfTheName) {
  EXPECT_EQ(LoweredExtension("/a/Photo.JPG"), ".jpg");
  // The dot belongs to a folder, not to the file name, so there is no extension.
  EXPECT_EQ(LoweredExtension("/a.b/noext"), "");
  EXPECT_EQ(LoweredExtension("x.tar.GZ"), ".gz");
}

}  // namespace
