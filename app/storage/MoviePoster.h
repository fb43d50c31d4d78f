// The poster frame of a movie file, which its thumbnail shows: the movie's first frame, decoded
// by libffmpegthumbnailer (over Debian's FFmpeg libraries). The library is loaded on the first
// poster frame asked for, not at start: with the FFmpeg libraries beneath it, it is some 160
// shared libraries that a process which never decodes a movie would otherwise map and relocate
// (tens of MiB resident). Without the library every poster frame is a null image.
//
// Thread safety: stateless; the library is loaded once, whichever thread asks first; each call
// decodes with a thumbnailer of its own, so calls may run on several threads at once.
#pragma once

#include <QImage>
#include <QString>

namespace kc::MoviePoster {

// The first frame of the movie at the path, scaled with its proportions kept to fit a square of
// `side` pixels. A null image when the file holds no video the decoders can read.
QImage posterFrame(const QString& moviePath, int side);

}  // namespace kc::MoviePoster
