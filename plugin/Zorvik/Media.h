// SPDX-License-Identifier: GPL-2.0-or-later
// Media conversions of the file operations: pictures to and from the phone's
// raw 16-bit picture format (.ani), melodies to and from the phone form with a
// fixed-size name header (.mel), and numbered-name padding.
//
// Every routine that writes a file writes it completely or not at all: the
// data go to a temporary file beside the target, which is renamed over the
// target at the end. A routine that fails returns a TMediaResult with Ok false
// and a reason, leaves its target file and its bitmap argument as they were,
// and never throws.
#pragma once

#include <cstdint>
#include <string>

#include "Zorvik/Bitmap.h"

// ---- the phone's pixel -----------------------------------------------------
// A 16-bit word: blue in bits 0-4, bit 5 zero, green in bits 6-10, red in bits
// 11-15; each component scaled to the nearest 5-bit value.
uint16_t PackPhonePixel(uint8_t Red, uint8_t Green, uint8_t Blue);
// The three 8-bit components of a phone word (bit 5 ignored).
void UnpackPhonePixel(uint16_t Word, uint8_t& Red, uint8_t& Green, uint8_t& Blue);

// ---- pictures ------------------------------------------------------------------
// The lowered extension of a file name, "." included ("" without one):
// "/a/Photo.JPG" gives ".jpg".
std::string LoweredExtension(const std::string& FileName);
// True for the extensions LoadPicture decodes: .bmp, .jpg, .jpeg, .gif.
bool IsPictureFile(const std::string& FileName);

// Loads the picture file into Bitmap, by the lowered extension of FileName:
// .bmp (Bitmap::LoadFromFile), .jpg/.jpeg (JPEG, decoded to 24 bits), .gif
// (the first frame). Any other extension leaves Bitmap as it was and succeeds.
// The picture keeps its own size. A file that cannot be decoded, is cut
// short, has more than TBitmap::kMaxPixels pixels or (GIF) holds no frame
// fails and leaves Bitmap as it was.
TMediaResult LoadPicture(TBitmap& Bitmap, const std::string& FileName);
TMediaResult LoadJpegFile(TBitmap& Bitmap, const std::string& FileName);
// The first frame, drawn at its place on the GIF's logical screen, which is
// filled with the background colour where the frame leaves it uncovered or
// transparent.
TMediaResult LoadGifFile(TBitmap& Bitmap, const std::string& FileName);

// Writes Bitmap as a phone picture file of Width x Height x 2 bytes: rows from
// the top, pixels left to right, each a little-endian PackPhonePixel word.
// An empty bitmap fails.
TMediaResult BitmapToAni(const TBitmap& Bitmap, const std::string& FileName);

// Reads a phone picture file into Bitmap. Height 0 means "from the file size":
// (size / Width) / (Bpp / 8). When Bitmap's size differs from Width x Height it
// is replaced by a black bitmap of that size. With Bpp 16 every pixel is set
// from the file; with any other Bpp (8 or more) the rows are read but no pixel
// is set. Fails, leaving Bitmap as it was, when Width is not positive, Bpp is
// below 8, Height is negative, the file holds fewer than Height rows (or no
// whole row when Height is 0) or the size is out of range.
TMediaResult AniToBitmap(const std::string& FileName, TBitmap& Bitmap, int Width, int Height, int Bpp);

// Bitmap scaled to fit inside Width x Height with its proportions kept (each
// pixel the average of the ones it covers), centred on black. The phone's
// pictures carry no size, so a picture of any other size reads back as noise.
// A bitmap of that size already, or a Width or Height below 1, stays as it is.
TMediaResult FitPicture(TBitmap& Bitmap, int Width, int Height);

// The picture file (LoadPicture, starting from a black 128 x 128 bitmap),
// fitted to Width x Height (FitPicture), as a phone picture file (BitmapToAni).
TMediaResult PictureToAniFile(const std::string& PictureFile, const std::string& AniFile, int Width = 0,
                              int Height = 0);
// The phone picture file (AniToBitmap, starting from a black 128 x 128
// bitmap) as a 24-bit BMP file; BmpFile may be AniFile itself.
TMediaResult AniToBmpFile(const std::string& AniFile, const std::string& BmpFile, int Width, int Height,
                          int Bpp);

// ---- melodies --------------------------------------------------------------------
// Writes to Dest the bytes of Source from offset N (0 when N is negative) to
// its end, copied in blocks of 64 KiB. A Source of N bytes or fewer gives an
// empty Dest.
TMediaResult StripMelodyHeader(const std::string& Source, const std::string& Dest, int N);

// The N-byte header of a phone melody: PhoneName without its extension, cut
// to at most N bytes on a whole UTF-8 character, padded with NUL bytes to N.
std::string MelodyHeader(const std::string& PhoneName, int N);
// Writes to Dest MelodyHeader(PhoneName, N) followed by all bytes of Source.
// Dest may be Source itself.
TMediaResult AddMelodyHeader(const std::string& Source, const std::string& Dest, const std::string& PhoneName,
                             int N);

// ---- names ---------------------------------------------------------------------
// Value in decimal with leading zeros up to Digits characters, never cut:
// PadNumber(7, 2) = "07", PadNumber(123, 2) = "123". A minus sign counts as a
// character and stays in front of the zeros: PadNumber(-7, 3) = "-07".
std::string PadNumber(int Value, int Digits);
