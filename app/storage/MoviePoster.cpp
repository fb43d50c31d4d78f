/*
 * Decodes the opening frame of a movie through libffmpegthumbnailer, which is opened at run time
 * and not linked. The first call of posterFrame() loads the library and fills a table of function
 * pointers; later calls share that table read-only. Each call then creates its own thumbnailer and
 * frame buffer, decodes, checks the sizes and returns a deep copy. Any failure on the way ends in
 * a null image.
 */
#include "MoviePoster.h"

#include <dlfcn.h>
#include <libffmpegthumbnailer/videothumbnailerc.h>

#include <memory>

#include "AppLog.h"

namespace kc::MoviePoster {
namespace {

// The version belongs to the name because this code sets and reads fields of the library's
// structures directly, laid out as in the header it was compiled with.
constexpr const char* kLibrary = "libffmpegthumbnailer.so.4";

// The library's calls this file makes, looked up once.
struct Thumbnailer {
  // decltype takes the signatures from the header without evaluating anything, so no link-time
  // reference to the library arises.
  decltype(&video_thumbnailer_create) create = nullptr;
  decltype(&video_thumbnailer_destroy) destroy = nullptr;
  decltype(&video_thumbnailer_create_image_data) createImageData = nullptr;
  decltype(&video_thumbnailer_destroy_image_data) destroyImageData = nullptr;
  decltype(&video_thumbnailer_set_size) setSize = nullptr;
  decltype(&video_thumbnailer_generate_thumbnail_to_buffer) generateToBuffer = nullptr;
};

template <typename Function>
bool lookUp(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(library, name));
  return function != nullptr;
}

// Null when the library or one of its calls is missing. The library stays loaded.
const Thumbnailer* loadThumbnailer() {
  // RTLD_NOW resolves the symbols at once, so a missing dependency fails here and not in the
  // middle of a decode.
  void* library = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    KC_LOG("", "Failed:dlopen[%s]", dlerror());
    return nullptr;
  }
  static Thumbnailer calls;
  if (lookUp(library, "video_thumbnailer_create", calls.create) &&
      lookUp(library, "video_thumbnailer_destroy", calls.destroy) &&
      lookUp(library, "video_thumbnailer_create_image_data", calls.createImageData) &&
      lookUp(library, "video_thumbnailer_destroy_image_data", calls.destroyImageData) &&
      lookUp(library, "video_thumbnailer_set_size", calls.setSize) &&
      lookUp(library, "video_thumbnailer_generate_thumbnail_to_buffer", calls.generateToBuffer))
    return &calls;
  KC_LOG("", "Failed:dlsym[%s]", kLibrary);
  return nullptr;
}

// The initialisation of a local static runs once even when threads race for it. A null result is
// kept too, so a failed load is not tried again.
const Thumbnailer* thumbnailerCalls() {
  static const Thumbnailer* const calls = loadThumbnailer();
  return calls;
}

}  // namespace

QImage posterFrame(const QString& moviePath, int side) {
  const Thumbnailer* calls = thumbnailerCalls();
  if (!calls) return {};
  const auto destroyThumbnailer = [calls](video_thumbnailer* thumbnailer) { calls->destroy(thumbnailer); };
  const auto destroyFrame = [calls](image_data* frame) { calls->destroyImageData(frame); };
  // The owners free the library's objects on every return path, and unique_ptr skips its deleter
  // for a null pointer.
  const std::unique_ptr<video_thumbnailer, decltype(destroyThumbnailer)> thumbnailer(calls->create(),
                                                                                     destroyThumbnailer);
  const std::unique_ptr<image_data, decltype(destroyFrame)> frame(calls->createImageData(), destroyFrame);
  if (!thumbnailer || !frame) return {};
  thumbnailer->seek_percentage = 0;  // the poster frame opens the movie
  thumbnailer->thumbnail_image_type = Rgb;
  thumbnailer->maintain_aspect_ratio = 1;
  calls->setSize(thumbnailer.get(), side, side);
  // Kept in a variable so that the pointer passed to the decoder stays valid during the call.
  const QByteArray path = moviePath.toUtf8();
  if (calls->generateToBuffer(thumbnailer.get(), path.constData(), frame.get()) != 0) return {};
  const int width = frame->image_data_width;
  const int height = frame->image_data_height;
  // RGB takes 3 bytes per pixel: a frame of 128 x 72 needs 27648 bytes, and a smaller buffer would
  // be read past its end.
  if (width <= 0 || height <= 0 || frame->image_data_size < width * height * 3) return {};
  // The frame's bytes belong to the thumbnailer's image data: the copy outlives it.
  return QImage(frame->image_data_ptr, width, height, width * 3, QImage::Format_RGB888).copy();
}

}  // namespace kc::MoviePoster
