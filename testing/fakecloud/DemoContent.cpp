/*
 * Draws pictures, synthesises tunes and reads a settings backup from disk into one list of
 * plaintext files, then encrypts each file and stores it in the account model. The pictures and
 * tunes come from formulas and a number sequence with a fixed start, not from a clock or a random
 * source. Seeding goes file by file and stops at the first failure, leaving in the model what was
 * stored before it. The device and extension lists go into the profile instead, independently of
 * the files.
 */
#include "DemoContent.h"

#include <jansson.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "FileEncryption.h"
#include "PictureCodecs.h"
#include "Utf.h"

namespace fakecloud {
namespace {

constexpr int kThumbnailSide = 128;  // the client's picture thumbnails
constexpr int kThumbnailQuality = 50;
constexpr int kPictureQuality = 90;
constexpr double kPi = 3.14159265358979323846;

// Linear blend of two channel values, the fraction cut off. t must lie in 0 to 1 for the result to
// stay between them.
uint8_t Mix(int from, int to, double t) { return static_cast<uint8_t>(from + (to - from) * t); }

struct Colour {
  uint8_t red, green, blue;
};

// A filled circle, clipped to the picture.
void Disc(Raster& picture, int centreX, int centreY, int radius, Colour colour) {
  // The bounds are clamped to the picture, so Set() is not called outside it; a disc wholly
  // outside gives empty loops.
  for (int y = std::max(0, centreY - radius); y <= std::min(picture.height - 1, centreY + radius); ++y)
    for (int x = std::max(0, centreX - radius); x <= std::min(picture.width - 1, centreX + radius); ++x)
      if ((x - centreX) * (x - centreX) + (y - centreY) * (y - centreY) <= radius * radius)
        picture.Set(x, y, colour.red, colour.green, colour.blue);
}

// A fixed pseudo-random sequence, so that every run draws the same pictures.
class Scatter {
 public:
  int Next(int below) {
    // The state wraps modulo 2^32. The shift drops the low bits, which repeat quickly in such a
    // generator, and leaves at most 24 bits, so the cast cannot turn negative. `below` must be
    // positive.
    state_ = state_ * 1103515245 + 12345;
    return static_cast<int>(state_ >> 8) % below;
  }

 private:
  uint32_t state_ = 12345;
};

// A sunset over the sea: a sky from violet to orange, the sun, and darker waves below.
Raster HarbourAtDusk() {
  Raster picture(640, 400);
  const int horizon = 250;
  for (int y = 0; y < horizon; ++y)
    for (int x = 0; x < picture.width; ++x) {
      const double t = static_cast<double>(y) / horizon;
      picture.Set(x, y, Mix(90, 250, t), Mix(40, 150, t), Mix(120, 60, t));
    }
  // The sun spans rows 155 to 245 and so ends above the horizon at 250; a lower one would be
  // painted over by the waves drawn next.
  Disc(picture, 420, 200, 45, {255, 220, 120});
  for (int y = horizon; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) {
      // Brings the sine from -1..1 to the 0..1 that Mix() needs.
      const double wave = std::sin(x / 18.0 + y / 3.0) * 0.5 + 0.5;
      picture.Set(x, y, Mix(20, 60, wave), Mix(30, 70, wave), Mix(80, 140, wave));
    }
  return picture;
}

// A portrait of a green hill under a blue sky, dotted with flowers.
Raster Meadow() {
  Raster picture(300, 450);
  // The first grass row of a column: 190 at the left edge, rising to 150 in the middle (450 - 260
  // - 40).
  const auto hillTop = [&picture](int x) {
    return static_cast<int>(picture.height - 260 - 40 * std::sin(x * kPi / picture.width));
  };
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) {
      const double t = static_cast<double>(y) / picture.height;
      if (y < hillTop(x))
        picture.Set(x, y, Mix(120, 200, t), Mix(180, 225, t), 250);
      else
        picture.Set(x, y, 60, Mix(170, 110, t), 50);
    }
  Scatter scatter;
  const Colour petals[] = {{250, 220, 60}, {240, 90, 120}, {250, 250, 250}};
  for (int flower = 0; flower < 60; ++flower) {
    const int x = scatter.Next(picture.width);
    // Starting 10 rows below the hilltop keeps a flower of radius 3 off the sky. In the middle
    // column the row runs from 160 to 160 + 289 = 449, the picture's last.
    const int y = hillTop(x) + 10 + scatter.Next(picture.height - hillTop(x) - 10);
    Disc(picture, x, y, 3, petals[flower % 3]);
  }
  return picture;
}

// Stars and a crescent moon on a dark square sky.
Raster NightSky() {
  Raster picture(480, 480);
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) picture.Set(x, y, 10, 15, Mix(40, 80, y / 480.0));
  Scatter scatter;
  for (int star = 0; star < 120; ++star)
    Disc(picture, scatter.Next(picture.width), scatter.Next(picture.height), star % 7 == 0 ? 3 : 1,
         {255, 255, 230});
  Disc(picture, 340, 130, 60, {245, 240, 200});
  // Cuts the crescent by covering part of the moon with a disc in the sky's colour. The blue of 49
  // is the sky's at the disc's centre row: Mix(40, 80, 115 / 480.0) is 49.58, cut to 49. Moving
  // the disc or changing the sky needs a new value here.
  Disc(picture, 370, 115, 55, {10, 15, 49});
  return picture;
}

void PutLittleEndian(std::string& out, uint32_t value, int bytes) {
  // The lowest byte goes first: 22050 is 0x5622, so four bytes come out as 22 56 00 00.
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(value >> (8 * i) & 0xff));
}

// A mono 16-bit PCM WAV file playing the notes (in Hz) one after the other, each fading out.
std::string Tune(const std::vector<double>& notes, double noteSeconds) {
  constexpr uint32_t kRate = 22050;
  // Cut to whole samples: a note of 0.25 s has 5512, not 5512.5.
  const auto noteSamples = static_cast<uint32_t>(kRate * noteSeconds);
  std::string samples;
  for (double frequency : notes)
    for (uint32_t i = 0; i < noteSamples; ++i) {
      // Falls evenly from 1 to almost 0 over the note, so that the next one starts without a
      // click. The peak of 12000 stays well inside the 16-bit range.
      const double fade = 1.0 - static_cast<double>(i) / noteSamples;
      const double value = std::sin(2 * kPi * frequency * i / kRate) * fade * 12000;
      // The value passes through int32_t because converting a negative double straight to an
      // unsigned type is undefined. The low two bytes are then the 16-bit two's complement: -2 is
      // written as fe ff.
      PutLittleEndian(samples, static_cast<uint32_t>(static_cast<int32_t>(value)), 2);
    }
  std::string wav = "RIFF";
  // The RIFF size leaves out its own first 8 bytes, so the 44-byte header counts as 36. Three
  // notes of 0.5 s make 3 * 11025 * 2 = 66150 sample bytes and a size of 66186.
  PutLittleEndian(wav, static_cast<uint32_t>(36 + samples.size()), 4);
  wav += "WAVEfmt ";
  PutLittleEndian(wav, 16, 4);         // size of the format chunk
  PutLittleEndian(wav, 1, 2);          // PCM
  PutLittleEndian(wav, 1, 2);          // one channel
  PutLittleEndian(wav, kRate, 4);      // samples a second
  PutLittleEndian(wav, kRate * 2, 4);  // bytes a second
  PutLittleEndian(wav, 2, 2);          // bytes a frame
  PutLittleEndian(wav, 16, 2);         // bits a sample
  wav += "data";
  PutLittleEndian(wav, static_cast<uint32_t>(samples.size()), 4);
  return wav + samples;
}

constexpr const char* kWelcome =
    "Welcome to the Kestrum Cloud demo account.\n"
    "\n"
    "Everything here lives on a stand-in for the cloud service that runs on this computer only.\n"
    "Browse the folders, open the pictures and play the music; upload, rename and delete as you\n"
    "like: the demo account starts afresh each time it is started.\n";

constexpr const char* kShoppingList =
    "Shopping list\n"
    "- flour\n"
    "- eggs\n"
    "- milk\n"
    "- lemons\n";

constexpr const char* kPancakes =
    "Pancakes for four\n"
    "\n"
    "Whisk 250 g flour, 3 eggs and 500 ml milk with a pinch of salt. Rest for half an hour,\n"
    "then fry thin in a hot buttered pan. Serve with lemon and sugar.\n";

// The files under the demo folder, each at the cloud path of its place in the folder, in path order.
std::vector<DemoFile> SettingsBackupFiles() {
  namespace fs = std::filesystem;
  const fs::path root = FAKECLOUD_DEMO_DIR;
  std::vector<DemoFile> files;
  std::error_code error;
  // Opening and advancing report through `error` instead of throwing: a missing folder gives an
  // empty list, and a failure on the way ends the walk with the files read so far.
  for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
    if (!it->is_regular_file()) continue;
    std::ifstream in(it->path(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    files.push_back({ToUtf16("/" + it->path().lexically_relative(root).generic_string()), std::move(bytes)});
  }
  // Directory iteration has no specified order; sorting makes the list the same wherever it is
  // read.
  std::sort(files.begin(), files.end(), [](const DemoFile& a, const DemoFile& b) { return a.path < b.path; });
  return files;
}

}  // namespace

std::vector<DemoFile> DemoFiles() {
  std::vector<DemoFile> files;
  const auto addPicture = [&files](const std::u16string& path, const Raster& picture, bool png) {
    files.push_back({path, png ? EncodePng(picture) : EncodeJpeg(picture, kPictureQuality)});
    // The thumbnail is a JPEG even beside a PNG, under the whole file name:
    // "/Photos/Meadow.png$thumb".
    files.push_back({path + u"$thumb", EncodeJpeg(FitOnWhite(picture, kThumbnailSide), kThumbnailQuality)});
  };
  addPicture(u"/Photos/Harbour at dusk.jpg", HarbourAtDusk(), false);
  addPicture(u"/Photos/Meadow.png", Meadow(), true);
  addPicture(u"/Photos/Night sky.jpg", NightSky(), false);
  files.push_back({u"/Documents/Welcome.txt", kWelcome});
  files.push_back({u"/Documents/Shopping list.txt", kShoppingList});
  files.push_back({u"/Documents/Recipes/Pancakes.txt", kPancakes});
  files.push_back({u"/Music/Three chimes.wav", Tune({880, 660, 523.25}, 0.5)});
  files.push_back(
      {u"/Music/Scale.wav", Tune({261.63, 293.66, 329.63, 349.23, 392, 440, 493.88, 523.25}, 0.25)});
  for (DemoFile& file : SettingsBackupFiles()) files.push_back(std::move(file));
  return files;
}

void AddDemoDevices(AccountProfile& profile) {
  // These are appended, so a second call on the same profile would list the devices twice.
  profile.devices.push_back({kDemoMacId, kDemoMacName, "m"});
  profile.devices.push_back({kDemoWindowsId, kDemoWindowsName, "w"});
  profile.devices.push_back({kDemoAndroidId, kDemoAndroidName, "a"});
}

void SetDemoExtensionLists(AccountProfile& profile) {
  // Replaces the lists the profile held before.
  profile.extensions = {
      {"1", {"*"}},
      {"2", {"doc", "docx", "xls", "xlsx", "ppt", "pptx", "odt", "ods", "odp", "pdf", "txt", "rtf", "csv"}},
      {"3", {"jpg", "jpeg", "png", "gif", "bmp", "tif", "tiff", "heic", "webp"}},
      {"4", {"jpg", "jpeg", "png", "heic", "mov", "mp4"}},
      {"5", {"mp3", "m4a", "aac", "wav", "flac", "ogg", "aiff"}},
      {"6", {"mp4", "m4v", "mov", "avi", "mkv", "wmv", "mpg", "mpeg", "webm"}},
      {"8", {"*"}},
      {"9", {"*"}},
  };
}

std::optional<std::string> SeedDemoContent(AccountModel& model, const std::string& secretKeyHex) {
  const std::vector<DemoFile> files = DemoFiles();
  // An unreadable demo folder shows only as missing files, so this looks for at least one path
  // under /Settings/ before anything is stored.
  if (std::none_of(files.begin(), files.end(),
                   [](const DemoFile& file) { return file.path.rfind(u"/Settings/", 0) == 0; }))
    return std::string("the settings backup under ") + FAKECLOUD_DEMO_DIR + " cannot be read";
  for (const DemoFile& file : files) {
    const std::optional<std::string> cipher = EncryptCloudFile(secretKeyHex, file.bytes);
    // A bad key already fails on the first file, before the model is touched, so nothing is stored
    // then.
    if (!cipher) return "the secret key \"" + secretKeyHex + "\" is not 32 hexadecimal digits";
    // Splits at the last slash: "/Documents/Recipes/Pancakes.txt" gives the folder
    // "/Documents/Recipes" and the name "Pancakes.txt". The paths in the list start with a slash,
    // so one is found.
    const std::size_t slash = file.path.rfind(u'/');
    const ModelResult folder = model.MakePath(file.path.substr(0, slash));
    // A failed MakePath() result is passed on as `made`, so that the one check below covers both
    // steps.
    const ModelResult made =
        folder.code == result::kOk
            ? model.PutFile(folder.entry.fileNo, file.path.substr(slash + 1), *cipher, kDemoModifyTime)
            : folder;
    if (made.code != result::kOk)
      return ToUtf8(file.path) + " cannot be stored: the model answers " + std::to_string(made.code);
  }
  return std::nullopt;
}

std::string DemoLoginLine(const std::string& loginId, const std::string& password) {
  // The lengths are passed along, and jansson does the escaping, so a quote in the login id stays
  // valid JSON. Text that is not UTF-8 makes json_pack return null, and the result is then an
  // empty string.
  const std::unique_ptr<json_t, decltype(&json_decref)> line(
      json_pack("{s:s%,s:s%}", "loginId", loginId.data(), loginId.size(), "password", password.data(),
                password.size()),
      &json_decref);
  // json_dumps returns memory the caller must free; the returned std::string copies it before
  // `text` releases it.
  const std::unique_ptr<char, decltype(&free)> text(line ? json_dumps(line.get(), JSON_COMPACT) : nullptr,
                                                    &free);
  return text ? text.get() : "";
}

}  // namespace fakecloud
