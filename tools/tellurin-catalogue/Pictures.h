// SPDX-License-Identifier: GPL-2.0-or-later
// Catalogue pictures: any picture ImageMagick reads, made into a GIF of the
// phone's screen size.
#pragma once

#include <optional>
#include <string>

namespace catalogue {

// Starts the picture library; once, before the first conversion.
void InitPictures(const char* program);

// A GIF of exactly width x height: a GIF of that size already stays as it
// is (animation included); any other picture is scaled to fit, keeping its
// shape, and centred on white.  nullopt with error set when the bytes are
// no picture.
std::optional<std::string> MakeGif(const std::string& picture, int width, int height, std::string& error);

}  // namespace catalogue
