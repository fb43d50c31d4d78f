// What the desktop item takes for a picture: a file judged by its contents, never by its name or
// by where it lies, and the same on every computer whatever image plugins it has. A picture
// starts with the signature of one of the raster formats a desktop background shows: PNG, JPEG,
// GIF, WebP, BMP, TIFF, or HEIF/AVIF. Text formats that an image reader would also take (SVG,
// XPM, XBM, the text forms of PBM, a slideshow's XML) are not pictures here: a key or a document
// must never pass for one. Whether the picture decodes is the desktop's business; this only tells
// what may travel in a desktop item.
//
// Thread safety: stateless; callable from any thread.
#pragma once

#include <QString>
#include <cstdint>

#include "Error.h"

namespace kc::PictureFile {

// The reason a file is refused as a picture.
inline constexpr const char* kNotAPictureText = "指定されたファイルは画像ではありません。";
// The reason a picture is refused for its size.
inline constexpr const char* kTooLargeText = "画像が大きすぎます（64 MiB まで）。";
// The largest picture a desktop item carries, as packed and as unpacked.
inline constexpr uint64_t kMaxPictureBytes = uint64_t(64) << 20;

// Whether the file at the path is a picture by its contents; false when it cannot be read.
bool isPicture(const QString& path);
// Settings error 7 (format) with kNotAPictureText.
Error notAPictureError();
// Settings error 7 (format) with kTooLargeText.
Error tooLargeError();

}  // namespace kc::PictureFile
