#include "MoviePoster.h"

#include <libffmpegthumbnailer/videothumbnailerc.h>

#include <memory>

namespace kc::MoviePoster {
namespace {

struct ThumbnailerRelease {
  void operator()(video_thumbnailer* thumbnailer) const { video_thumbnailer_destroy(thumbnailer); }
  void operator()(image_data* frame) const { video_thumbnailer_destroy_image_data(frame); }
};

}  // namespace

QImage posterFrame(const QString& moviePath, int side) {
  const std::unique_ptr<video_thumbnailer, ThumbnailerRelease> thumbnailer(video_thumbnailer_create());
  const std::unique_ptr<image_data, ThumbnailerRelease> frame(video_thumbnailer_create_image_data());
  if (!thumbnailer || !frame) return {};
  thumbnailer->seek_percentage = 0;  // the poster frame opens the movie
  thumbnailer->thumbnail_image_type = Rgb;
  thumbnailer->maintain_aspect_ratio = 1;
  video_thumbnailer_set_size(thumbnailer.get(), side, side);
  const QByteArray path = moviePath.toUtf8();
  if (video_thumbnailer_generate_thumbnail_to_buffer(thumbnailer.get(), path.constData(), frame.get()) != 0)
    return {};
  const int width = frame->image_data_width;
  const int height = frame->image_data_height;
  if (width <= 0 || height <= 0 || frame->image_data_size < width * height * 3) return {};
  // The frame's bytes belong to the thumbnailer's image data: the copy outlives it.
  return QImage(frame->image_data_ptr, width, height, width * 3, QImage::Format_RGB888).copy();
}

}  // namespace kc::MoviePoster
