// SPDX-License-Identifier: GPL-2.0-or-later
// GIF decoding with giflib: the first frame only, read record by record so
// that later frames are never decoded.
#include <gif_lib.h>

#include <new>
#include <vector>

#include "Zorvik/Media.h"
#include "Zorvik/MediaFile.h"

namespace {

// Closes the decoder, and with it the file, on every way out of LoadGifFile, exceptions included.
struct TGifCloser {
  GifFileType* Gif = nullptr;
  ~TGifCloser() {
    int Ignored = 0;
    if (Gif) DGifCloseFile(Gif, &Ignored);
  }
};

TMediaResult GifFailure(const char* What, int Code) {
  // giflib returns null for codes it does not know, so the text is optional.
  const char* Text = GifErrorString(Code);
  return TMediaResult::Failure(std::string("GIF: ") + What + (Text ? std::string(": ") + Text : ""));
}

TMediaResult DecodeFrame(GifFileType* Gif, int Transparent, TBitmap& Out) {
  const GifImageDesc& Frame = Gif->Image;
  // A colour table of the frame itself takes precedence over the global one.
  const ColorMapObject* Map = Frame.ColorMap ? Frame.ColorMap : Gif->SColorMap;
  if (!Map || !Map->Colors || Map->ColorCount <= 0)
    return TMediaResult::Failure("GIF: the frame has no colour table");
  // Checked apart from the screen, since a frame may be larger than the screen it is drawn on;
  // this also bounds the line buffer.
  if (!TBitmap::SizeAllowed(Frame.Width, Frame.Height))
    return TMediaResult::Failure("GIF frame size out of range");

  // The logical screen; a GIF that declares none gets the frame's own size.
  int ScreenW = Gif->SWidth, ScreenH = Gif->SHeight, Left = Frame.Left, Top = Frame.Top;
  if (ScreenW <= 0 || ScreenH <= 0) ScreenW = Frame.Width, ScreenH = Frame.Height, Left = Top = 0;
  TBitmap Canvas;
  if (!Canvas.SetSize(ScreenW, ScreenH)) return TMediaResult::Failure("GIF picture size out of range");

  GifColorType Background{0, 0, 0};
  // An index outside the global table, or no such table, leaves the background black.
  if (Gif->SColorMap && Gif->SBackGroundColor >= 0 && Gif->SBackGroundColor < Gif->SColorMap->ColorCount)
    Background = Gif->SColorMap->Colors[Gif->SBackGroundColor];
  for (int Y = 0; Y < ScreenH; ++Y)
    for (int X = 0; X < ScreenW; ++X)
      Canvas.SetPixel(X, Y, Background.Red, Background.Green, Background.Blue);

  std::vector<GifPixelType> Line(size_t(Frame.Width));
  // Interlaced frames store rows 0, 8, 16 ...; 4, 12 ...; 2, 6 ...; 1, 3 ...
  static constexpr int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
  const int Passes = Frame.Interlace ? 4 : 1;
  // An interlaced frame of 10 rows arrives as 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9; Row is
  // always the place in the picture, not in the file.
  for (int Pass = 0; Pass < Passes; ++Pass) {
    const int Start = Frame.Interlace ? kStart[Pass] : 0, Step = Frame.Interlace ? kStep[Pass] : 1;
    for (int Row = Start; Row < Frame.Height; Row += Step) {
      if (DGifGetLine(Gif, Line.data(), Frame.Width) != GIF_OK)
        return GifFailure("cannot read the frame", Gif->Error);
      const int Y = Top + Row;
      // Tested only after the line was read: giflib delivers lines in file order, so one off the
      // screen must still be consumed.
      if (Y < 0 || Y >= ScreenH) continue;
      for (int X = 0; X < Frame.Width; ++X) {
        const int Cx = Left + X, Index = Line[size_t(X)];
        // Skipped pixels keep the background. Index is never negative, so a Transparent of -1
        // matches none.
        if (Cx < 0 || Cx >= ScreenW || Index == Transparent) continue;
        GifColorType C = Index < Map->ColorCount ? Map->Colors[Index] : GifColorType{0, 0, 0};
        Canvas.SetPixel(Cx, Y, C.Red, C.Green, C.Blue);
      }
    }
  }
  // Reached only when all rows were read; any earlier return leaves the caller's bitmap untouched.
  Out.Swap(Canvas);
  return TMediaResult::Success();
}

}  // namespace

TMediaResult LoadGifFile(TBitmap& Bitmap, const std::string& FileName) {
  try {
    std::string Why;
    int Fd = OpenRegularFile(FileName, Why);
    if (Fd < 0) return TMediaResult::Failure(Why);
    int Code = 0;
    TGifCloser File{DGifOpenFileHandle(Fd, &Code)};  // owns Fd from here, also on failure
    if (!File.Gif) return GifFailure("not a GIF file", Code);
    GifFileType* Gif = File.Gif;

    int Transparent = -1;  // from the graphic control block before the frame
    for (;;) {
      GifRecordType Type;
      if (DGifGetRecordType(Gif, &Type) != GIF_OK) return GifFailure("cannot read", Gif->Error);
      if (Type == TERMINATE_RECORD_TYPE) return TMediaResult::Failure("GIF: the file holds no frame");
      if (Type == EXTENSION_RECORD_TYPE) {
        int ExtCode = 0;
        GifByteType* Block = nullptr;
        if (DGifGetExtension(Gif, &ExtCode, &Block) != GIF_OK) return GifFailure("cannot read", Gif->Error);
        // Block[0] is the length, bit 0 of Block[1] says whether a transparent colour exists and
        // Block[4] is its index: 4, 1, 0, 0, 7 gives 7. A later control block without that bit
        // resets the value to -1.
        if (ExtCode == GRAPHICS_EXT_FUNC_CODE && Block && Block[0] >= 4)
          Transparent = (Block[1] & 1) ? Block[4] : -1;
        // All sub-blocks have to be consumed, until giflib sets Block to null, before the next
        // record type can be read.
        while (Block) {
          if (DGifGetExtensionNext(Gif, &Block) != GIF_OK) return GifFailure("cannot read", Gif->Error);
        }
      } else if (Type == IMAGE_DESC_RECORD_TYPE) {
        // Fills Gif->Image, from which DecodeFrame takes the frame's size, place and colour table,
        // so it has to come first.
        if (DGifGetImageDesc(Gif) != GIF_OK) return GifFailure("cannot read", Gif->Error);
        return DecodeFrame(Gif, Transparent, Bitmap);
      }
    }
  } catch (const std::bad_alloc&) {
    return TMediaResult::Failure("out of memory for the picture");
  }
}
