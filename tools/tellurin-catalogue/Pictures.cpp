// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/tellurin-catalogue/Pictures.h"

#include <Magick++.h>
#include <gif_lib.h>

#include <memory>
#include <vector>

namespace catalogue {

namespace {

// giflib's output callback: UserData is the string handed to EGifOpen, and returning the full
// length tells giflib that everything was written.
int AppendToString(GifFileType* gif, const GifByteType* data, int length) {
  static_cast<std::string*>(gif->UserData)
      ->append(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
  return length;
}

// A GIF of the RGB pixels.  The colours are reduced with giflib's median
// cut: ImageMagick's own quantizer clears a 128 MiB table for every picture,
// which made a catalogue of thousands of screenshots take minutes.
std::optional<std::string> EncodeGif(const std::vector<unsigned char>& rgb, int width, int height,
                                     std::string& error) {
  const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
  std::vector<GifByteType> red(n), green(n), blue(n), indices(n);
  // GifQuantizeBuffer wants each colour in a plane of its own; pixel 2 comes from bytes 6, 7 and 8
  // of rgb, which must hold three bytes for each pixel.
  for (size_t i = 0; i < n; ++i) {
    red[i] = rgb[3 * i];
    green[i] = rgb[3 * i + 1];
    blue[i] = rgb[3 * i + 2];
  }
  // Goes in as the most colours allowed and comes back as the number used. The palette keeps all
  // 256 entries even so, because giflib takes only colour maps whose size is a power of two.
  int colours = 256;
  std::vector<GifColorType> palette(256);
  if (GifQuantizeBuffer(static_cast<unsigned>(width), static_cast<unsigned>(height), &colours, red.data(),
                        green.data(), blue.data(), indices.data(), palette.data()) != GIF_OK) {
    error = "cannot reduce the picture's colours";
    return std::nullopt;
  }
  std::unique_ptr<ColorMapObject, decltype(&GifFreeMapObject)> map(GifMakeMapObject(256, palette.data()),
                                                                   &GifFreeMapObject);
  std::string out;
  int code = 0;
  GifFileType* gif = EGifOpen(&out, AppendToString, &code);
  bool ok = gif && map && EGifPutScreenDesc(gif, width, height, 8, 0, map.get()) == GIF_OK &&
            EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr) == GIF_OK;
  for (int y = 0; ok && y < height; ++y)
    ok = EGifPutLine(gif, indices.data() + static_cast<size_t>(y) * static_cast<size_t>(width), width) ==
         GIF_OK;
  // Closing is needed after a failure too, since it frees gif. It also writes the GIF's end, so
  // out is complete only after it.
  if (gif && EGifCloseFile(gif, &code) != GIF_OK) ok = false;
  if (!ok) {
    error = std::string("cannot write the GIF: ") + GifErrorString(code);
    return std::nullopt;
  }
  return out;
}

}  // namespace

void InitPictures(const char* program) {
  Magick::InitializeMagick(program);
  // One thread to a picture: the builder converts many pictures at once.
  Magick::ResourceLimits::thread(1);
}

std::optional<std::string> MakeGif(const std::string& picture, int width, int height, std::string& error) {
  std::vector<unsigned char> rgb(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
  try {
    Magick::Blob input(picture.data(), picture.size());
    Magick::Image image;
    image.quiet(true);  // warnings of a readable picture are no failure
    // ping reads the picture's properties without decoding its pixels, so a GIF that already fits
    // costs little.
    image.ping(input);
    if (image.magick() == "GIF" && image.columns() == static_cast<size_t>(width) &&
        image.rows() == static_cast<size_t>(height))
      return picture;
    image.read(input);  // the first frame
    // A plain geometry is a box to fit into: for 176x220, a picture of 320x240 becomes 176x132,
    // and extent then adds 44 white rows above and 44 below. Smaller pictures are scaled up.
    Magick::Geometry fit(static_cast<size_t>(width), static_cast<size_t>(height));
    image.resize(fit);
    // Must be set before extent, which fills the added area with the background colour.
    image.backgroundColor(Magick::Color("white"));
    image.extent(fit, Magick::CenterGravity);
    // Exports one byte each of red, green and blue for every pixel, width * height * 3 in all.
    // That is exactly the size of rgb, and extent has made the image as large as the area asked
    // for.
    image.write(0, 0, static_cast<size_t>(width), static_cast<size_t>(height), "RGB", Magick::CharPixel,
                rgb.data());
  } catch (const Magick::Exception& e) {
    error = std::string("not a picture: ") + e.what();
    return std::nullopt;
  }
  return EncodeGif(rgb, width, height, error);
}

}  // namespace catalogue
