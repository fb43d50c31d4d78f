// What the desktop item takes for a picture: a file judged by its contents, never by its name or
// by where it lies. A picture is one of the raster formats a desktop background shows (PNG, JPEG,
// GIF, BMP, and WebP or TIFF where this system reads them) whose header gives a size. Text formats
// that an image reader would also take (SVG, XPM, XBM, the text forms of PBM) are not pictures
// here: a key or a document must never pass for one.
//
// Thread safety: stateless; callable from any thread.
#pragma once

#include <QString>

#include "Error.h"

namespace kc::PictureFile {

// The reason a file is refused as a picture.
inline constexpr const char* kNotAPictureText = "指定されたファイルは画像ではありません。";

// Whether the file at the path is a picture by its contents; false when it cannot be read.
bool isPicture(const QString& path);
// Settings error 7 (format) with kNotAPictureText.
Error notAPictureError();

}  // namespace kc::PictureFile
