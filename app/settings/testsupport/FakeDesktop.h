// Screens with desktop pictures, a screen saver, and a music application's sources, in memory for
// the desktop and iTunes adapters' tests. Every picture set is recorded with its screen and
// options.
#pragma once

#include <QMap>

#include "DesktopPicture.h"
#include "MusicApplication.h"
#include "ScreenSaver.h"

namespace kc::testing {

class FakeDesktopPicture : public DesktopPicture {
 public:
  struct Screen {
    QString name;
    std::optional<QString> picture;
    QVariantMap options;
  };
  struct SetCall {
    QString path;
    QString screen;
    QVariantMap options;
  };

  QList<Screen> screenList;
  QStringList refusingScreens;
  QList<SetCall> calls;

  QStringList screens() override {
    QStringList names;
    for (const Screen& screen : screenList) names << screen.name;
    return names;
  }
  std::optional<QString> desktopImagePath(const QString& name) override {
    const Screen* screen = find(name);
    return screen ? screen->picture : std::nullopt;
  }
  QVariantMap desktopImageOptions(const QString& name) override {
    const Screen* screen = find(name);
    return screen ? screen->options : QVariantMap();
  }
  bool setDesktopImage(const QString& path, const QString& name, const QVariantMap& options,
                       std::optional<Error>& error) override {
    calls << SetCall{path, name, options};
    if (refusingScreens.contains(name)) {
      error = Error{"FakeDesktopPicture", 1, "refused"};
      return false;
    }
    return true;
  }

 private:
  const Screen* find(const QString& name) const {
    for (const Screen& screen : screenList)
      if (screen.name == name) return &screen;
    return nullptr;
  }
};

// No settings unless a test gives some; takes back settings of its own module only, and none
// while refusing (as a desktop whose settings cannot be written).
class FakeScreenSaver : public ScreenSaver {
 public:
  std::optional<ScreenSaverSettings> current;
  bool refusing = false;

  std::optional<ScreenSaverSettings> settings() override { return current; }
  bool setSettings(const ScreenSaverSettings& settings, std::optional<Error>& error) override {
    if (!current || settings.module != current->module) {
      error = Error{"FakeScreenSaver", 1, "not this screen saver"};
      return false;
    }
    if (refusing) {
      error = Error{"FakeScreenSaver", 2, "not writable"};
      return false;
    }
    const QString picture = settings.picturePath.isEmpty() ? current->picturePath : settings.picturePath;
    current = settings;
    current->picturePath = picture;
    return true;
  }
};

class FakeMusicApplication : public MusicApplication {
 public:
  QList<MusicSource> sourceList;
  QList<MusicSource> sources() override { return sourceList; }
};

}  // namespace kc::testing
