/*
 * Turns an in-memory RGB raster into JPEG or PNG bytes, or into a square thumbnail. Both encoders
 * walk the raster row by row through At() and return an empty string on failure. FitOnWhite
 * returns another Raster, so its result can go straight into EncodeJpeg. The JPEG path leaves
 * errors to a long jump, while the PNG path builds its chunks by hand and uses zlib for the
 * deflating and the checksums.
 */
#include "PictureCodecs.h"

#include <jpeglib.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

namespace fakecloud {
namespace {

// libjpeg reports failures by calling error_exit, which must not return: it jumps back here.
struct JpegError {
  // Must stay the first member: JumpBack casts the jpeg_error_mgr pointer held by libjpeg back to
  // the whole JpegError.
  jpeg_error_mgr manager;
  std::jmp_buf back;
};

void JumpBack(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegError*>(info->err)->back, 1); }

// Highest byte first, as PNG wants its numbers: 800 (0x320) is appended as 00 00 03 20.
void PutBigEndian(std::string& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(value >> shift & 0xff));
}

void PutChunk(std::string& out, const char* type, const std::string& data) {
  // The length counts the data alone, whereas the CRC below also covers the four type letters.
  // IEND therefore has length 0 but still a CRC over its type.
  PutBigEndian(out, static_cast<uint32_t>(data.size()));
  const std::string typed = std::string(type, 4) + data;
  out += typed;
  PutBigEndian(out, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(typed.data()),
                                                static_cast<uInt>(typed.size()))));
}

}  // namespace

Raster::Raster(int width, int height)
    : width(width), height(height), rgb(static_cast<std::size_t>(width) * height * 3, 0) {}

void Raster::Set(int x, int y, uint8_t red, uint8_t green, uint8_t blue) {
  uint8_t* pixel = At(x, y);
  pixel[0] = red;
  pixel[1] = green;
  pixel[2] = blue;
}

std::string EncodeJpeg(const Raster& raster, int quality) {
  jpeg_compress_struct info{};
  JpegError error{};
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = JumpBack;
  // Armed before the first libjpeg call that can fail. The zeroed info lets the destroy call work
  // even if creation itself failed.
  if (setjmp(error.back)) {
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return {};
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(raster.width);
  info.image_height = static_cast<JDIMENSION>(raster.height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // The defaults depend on in_color_space, so it is set before them; the quality comes after,
  // since the defaults would overwrite it.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(raster.At(0, static_cast<int>(info.next_scanline)));
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  // Size and buffer are final only after jpeg_finish_compress. The buffer comes from malloc and is
  // not freed by destroying info, hence the copy and the free.
  std::string jpeg(reinterpret_cast<const char*>(buffer), size);
  std::free(buffer);
  return jpeg;
}

std::string EncodePng(const Raster& raster) {
  const std::size_t rowBytes = static_cast<std::size_t>(raster.width) * 3;
  std::string rows;
  for (int y = 0; y < raster.height; ++y) {
    rows.push_back('\0');  // filter type None
    rows.append(reinterpret_cast<const char*>(raster.At(0, y)), rowBytes);
  }
  // Goes in as the room available and comes back as the bytes used, to which the string is then
  // cut.
  uLongf deflatedSize = compressBound(static_cast<uLong>(rows.size()));
  std::string deflated(deflatedSize, '\0');
  if (compress2(reinterpret_cast<Bytef*>(deflated.data()), &deflatedSize,
                reinterpret_cast<const Bytef*>(rows.data()), static_cast<uLong>(rows.size()),
                Z_BEST_COMPRESSION) != Z_OK)
    return {};
  deflated.resize(deflatedSize);

  std::string header;
  PutBigEndian(header, static_cast<uint32_t>(raster.width));
  PutBigEndian(header, static_cast<uint32_t>(raster.height));
  // The explicit length keeps the zero bytes, at which a plain literal would end.
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no filter set, not interlaced
  std::string png("\x89PNG\r\n\x1a\n", 8);
  PutChunk(png, "IHDR", header);
  PutChunk(png, "IDAT", deflated);
  PutChunk(png, "IEND", "");
  return png;
}

Raster FitOnWhite(const Raster& picture, int side) {
  Raster thumbnail(side, side);
  std::fill(thumbnail.rgb.begin(), thumbnail.rgb.end(), uint8_t{255});
  // The tighter side decides: 400 × 300 into 100 gives min(0.25, 0.33) = 0.25, so 100 × 75 is
  // drawn with left 0 and top 12.
  const double scale =
      std::min(static_cast<double>(side) / picture.width, static_cast<double>(side) / picture.height);
  // A very thin picture still gets one pixel: 1000 × 2 into 100 would otherwise have height 0.
  const int drawnWidth = std::max(1, static_cast<int>(picture.width * scale));
  const int drawnHeight = std::max(1, static_cast<int>(picture.height * scale));
  const int left = (side - drawnWidth) / 2;
  const int top = (side - drawnHeight) / 2;
  // Each thumbnail pixel averages the picture's pixels that fall into it.
  for (int y = 0; y < drawnHeight; ++y) {
    const int fromY = y * picture.height / drawnHeight;
    // At least one source row is taken, so count is never zero when a small picture is enlarged.
    // Shrinking 300 rows to 75 makes row 0 average rows 0 to 3.
    const int toY = std::max(fromY + 1, (y + 1) * picture.height / drawnHeight);
    for (int x = 0; x < drawnWidth; ++x) {
      const int fromX = x * picture.width / drawnWidth;
      const int toX = std::max(fromX + 1, (x + 1) * picture.width / drawnWidth);
      unsigned sum[3] = {0, 0, 0};
      for (int sy = fromY; sy < toY; ++sy)
        for (int sx = fromX; sx < toX; ++sx)
          for (int channel = 0; channel < 3; ++channel) sum[channel] += picture.At(sx, sy)[channel];
      const unsigned count = static_cast<unsigned>((toY - fromY) * (toX - fromX));
      thumbnail.Set(left + x, top + y, static_cast<uint8_t>(sum[0] / count),
                    static_cast<uint8_t>(sum[1] / count), static_cast<uint8_t>(sum[2] / count));
    }
  }
  return thumbnail;
}

}  // namespace fakecloud
