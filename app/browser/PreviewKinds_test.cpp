// The kinds a file qualifies for: the extension ignoring case, the limit in MiB inclusive, every
// kind tested in order, and the bundle's lists as shipped.
#include "PreviewKinds.h"

#include <gtest/gtest.h>

#include "Properties.h"

namespace kc {
namespace {

using enum PreviewKind;

const Properties kProperties(QVariantMap{
    {"textPreviewExt", QVariantList{"txt", "csv"}},
    {"textPreviewMaxMBSize", 1},
    {"imagePreviewExt", QVariantList{"png", "svg"}},
    {"imagePreviewMaxMBSize", 2},
    // "svg" is also listed as a movie: one file, two workers.
    {"moviePreviewExt", QVariantList{"mp4", "svg"}},
    {"moviePreviewMaxMBSize", 3},
    // No limit configured: music previews nothing.
    {"musicPreviewExt", QVariantList{"mp3"}},
});

constexpr quint64 kMiB = 1 << 20;

TEST(PreviewKindsTest, ExtensionAndSizeDecide) {
  const PreviewKinds kinds = PreviewKinds::fromProperties(kProperties);
  const struct {
    const char* name;
    quint64 size;
    QList<PreviewKind> expected;
  } cases[] = {
      {"notes.txt", kMiB, {Text}},  // exactly the limit
      {"notes.txt", kMiB + 1, {}},  // one byte more
      {"NOTES.TXT", 10, {Text}},
      {"table.Csv", 0, {Text}},
      {"photo.png", 2 * kMiB, {Picture}},
      {"drawing.svg", 2 * kMiB, {Picture, Movie}},
      {"drawing.svg", 2 * kMiB + 1, {Movie}},
      {"clip.mp4", 3 * kMiB + 1, {}},
      {"song.mp3", 1, {}},
      {"archive.txt.zip", 1, {}},
      {"README", 1, {}},
      {".txt", 1, {}},  // a hidden file's name, no extension
      {"trailing.", 1, {}},
  };
  for (const auto& [name, size, expected] : cases)
    EXPECT_EQ(kinds.kindsFor(name, size), expected) << name << " " << size;
}

TEST(PreviewKindsTest, TheShippedListsPreviewTheCommonKinds) {
  const PreviewKinds kinds =
      PreviewKinds::fromProperties(Properties::fromFile(KC_RESOURCES_DIR "/Properties.plist"));
  EXPECT_EQ(kinds.kindsFor("a.txt", 100), QList<PreviewKind>{Text});
  EXPECT_EQ(kinds.kindsFor("a.JPG", 100), QList<PreviewKind>{Picture});
  EXPECT_EQ(kinds.kindsFor("a.mov", 100), QList<PreviewKind>{Movie});
  EXPECT_EQ(kinds.kindsFor("a.wav", 100), QList<PreviewKind>{Music});
}

}  // namespace
}  // namespace kc
