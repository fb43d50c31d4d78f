// Pictures the fake makes for its demo account: an RGB raster, its JPEG (through libjpeg) and its
// PNG (written here: one IDAT of zlib-deflated unfiltered rows), and the thumbnail the client
// makes of a picture.
//
// Thread safety: stateless; callable from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fakecloud {

struct Raster {
  Raster(int width, int height);

  uint8_t* At(int x, int y) { return &rgb[(static_cast<std::size_t>(y) * width + x) * 3]; }
  const uint8_t* At(int x, int y) const { return &rgb[(static_cast<std::size_t>(y) * width + x) * 3]; }
  void Set(int x, int y, uint8_t red, uint8_t green, uint8_t blue);

  int width;
  int height;
  std::vector<uint8_t> rgb;  // rows top to bottom, three bytes a pixel
};

// Baseline JPEG at quality 1..100; empty when the library fails.
std::string EncodeJpeg(const Raster& raster, int quality);
// 8-bit RGB PNG; empty when deflating fails.
std::string EncodePng(const Raster& raster);
// The picture scaled to fit a side × side square, centred on white, as the client's thumbnails
// are before they are written as JPEG.
Raster FitOnWhite(const Raster& picture, int side);

}  // namespace fakecloud
