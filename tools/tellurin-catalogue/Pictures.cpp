#include "Pictures.h"

#include <Magick++.h>

namespace catalogue {

void InitPictures(const char* program) { Magick::InitializeMagick(program); }

std::optional<std::string> MakeGif(const std::string& picture, int width, int height, std::string& error) {
  try {
    Magick::Blob input(picture.data(), picture.size());
    Magick::Image image;
    image.quiet(true);  // warnings of a readable picture are no failure
    image.ping(input);
    if (image.magick() == "GIF" && image.columns() == static_cast<size_t>(width) &&
        image.rows() == static_cast<size_t>(height))
      return picture;
    image.read(input);  // the first frame
    Magick::Geometry fit(static_cast<size_t>(width), static_cast<size_t>(height));
    image.resize(fit);
    image.backgroundColor(Magick::Color("white"));
    image.extent(fit, Magick::CenterGravity);
    image.magick("GIF");
    Magick::Blob output;
    image.write(&output);
    return std::string(static_cast<const char*>(output.data()), output.length());
  } catch (const Magick::Exception& e) {
    error = std::string("not a picture: ") + e.what();
    return std::nullopt;
  }
}

}  // namespace catalogue
