// SPDX-License-Identifier: GPL-2.0-or-later
// JPEG decoding to a 24-bit bitmap with libjpeg-turbo. The library reports
// fatal errors through error_exit, which must not return: ours jumps back to
// the decoding step that was running. Those steps keep no C++ objects with
// destructors of their own, so the jump skips nothing that needs cleaning up.
#include <csetjmp>
#include <cstdio>
// jpeglib.h needs size_t and FILE before it.
#include <jerror.h>
#include <jpeglib.h>

#include <new>
#include <vector>

#include "Zorvik/Media.h"
#include "Zorvik/MediaFile.h"

namespace {

struct TJpegError {
  jpeg_error_mgr Manager;
  std::jmp_buf Jump;
  char Message[JMSG_LENGTH_MAX];
};

[[noreturn]] void JumpOut(j_common_ptr Info) {
  auto* Error = reinterpret_cast<TJpegError*>(Info->err);
  Error->Manager.format_message(Info, Error->Message);
  std::longjmp(Error->Jump, 1);
}

// Warnings are ignored, except the one for data that end early: a cut-off
// file is refused instead of being padded with grey.
void OnMessage(j_common_ptr Info, int Level) {
  if (Level < 0 && Info->err->msg_code == JWRN_JPEG_EOF) JumpOut(Info);
}

struct TJpegDecoder {
  jpeg_decompress_struct Info{};
  TJpegError Error{};
  bool Created = false;

  ~TJpegDecoder() {
    if (Created) jpeg_destroy_decompress(&Info);
  }
};

// Step 1: create the decoder and read the header. False with Error.Message
// set on failure.
bool ReadHeader(TJpegDecoder& D, std::FILE* File) {
  D.Info.err = jpeg_std_error(&D.Error.Manager);
  D.Error.Manager.error_exit = JumpOut;
  D.Error.Manager.emit_message = OnMessage;
  if (setjmp(D.Error.Jump)) return false;
  jpeg_create_decompress(&D.Info);
  D.Created = true;
  jpeg_stdio_src(&D.Info, File);
  jpeg_read_header(&D.Info, TRUE);
  const J_COLOR_SPACE In = D.Info.jpeg_color_space;
  D.Info.out_color_space = In == JCS_CMYK || In == JCS_YCCK ? JCS_CMYK : JCS_EXT_BGR;
  jpeg_calc_output_dimensions(&D.Info);
  return true;
}

// Step 2: decode every row into Out (already of the output size); Cmyk is a
// row buffer for four-component pictures.
bool DecodeRows(TJpegDecoder& D, TBitmap& Out, uint8_t* Cmyk) {
  if (setjmp(D.Error.Jump)) return false;
  jpeg_start_decompress(&D.Info);
  const bool FourComponents = D.Info.out_color_space == JCS_CMYK;
  while (D.Info.output_scanline < D.Info.output_height) {
    const int Y = int(D.Info.output_scanline);
    JSAMPROW Row = FourComponents ? Cmyk : Out.ScanLine(Y);
    if (jpeg_read_scanlines(&D.Info, &Row, 1) != 1) {
      std::snprintf(D.Error.Message, sizeof D.Error.Message, "no data for row %d", Y);
      return false;
    }
    if (FourComponents) {
      // Adobe writes CMYK inverted: each stored value is 255 - ink, so the
      // colour is value * K / 255.
      const bool Inverted = D.Info.saw_Adobe_marker;
      uint8_t* P = Out.ScanLine(Y);
      for (JDIMENSION X = 0; X < D.Info.output_width; ++X) {
        unsigned C = Cmyk[X * 4], M = Cmyk[X * 4 + 1], Yl = Cmyk[X * 4 + 2], K = Cmyk[X * 4 + 3];
        if (!Inverted) C = 255 - C, M = 255 - M, Yl = 255 - Yl, K = 255 - K;
        P[X * 3] = uint8_t((Yl * K + 127) / 255);
        P[X * 3 + 1] = uint8_t((M * K + 127) / 255);
        P[X * 3 + 2] = uint8_t((C * K + 127) / 255);
      }
    }
  }
  jpeg_finish_decompress(&D.Info);
  return true;
}

}  // namespace

TMediaResult LoadJpegFile(TBitmap& Bitmap, const std::string& FileName) {
  try {
    TSourceFile File;
    std::string Why;
    if (!File.Open(FileName, Why)) return TMediaResult::Failure(Why);
    TJpegDecoder D;
    if (!ReadHeader(D, File.Stream())) return TMediaResult::Failure(std::string("JPEG: ") + D.Error.Message);
    TBitmap Fresh;
    if (!Fresh.SetSize(int(D.Info.output_width), int(D.Info.output_height)))
      return TMediaResult::Failure("JPEG picture size out of range");
    std::vector<uint8_t> Cmyk;
    if (D.Info.out_color_space == JCS_CMYK) Cmyk.resize(size_t(D.Info.output_width) * 4);
    if (!DecodeRows(D, Fresh, Cmyk.data()))
      return TMediaResult::Failure(std::string("JPEG: ") + D.Error.Message);
    Bitmap.Swap(Fresh);
    return TMediaResult::Success();
  } catch (const std::bad_alloc&) {
    return TMediaResult::Failure("out of memory for the picture");
  }
}
