// The preview pane of a cloud file window: a stack of the four tabs ("picturePreviewTab",
// "textPreviewTab", "moviePreviewTab", "noPreviewTab") above the kind, date, size and picture-size
// lines. It only shows a PreviewDisplay: the picture scaled down to fit, the text read-only, and
// the movie or music file in a player (QMediaPlayer with a QVideoWidget) that loads it when it is
// handed over and lets it go when the display no longer names it; a file it cannot load (its status
// turns to invalid media while it holds that file) is reported through setMovieFailed(). The pane
// never becomes narrower than the "previewMinWidth" property.
//
// Thread safety: main thread only.
#pragma once

#include <QImage>
#include <QString>
#include <QWidget>
#include <functional>

#include "PreviewPane.h"

class QAudioOutput;
class QLabel;
class QMediaPlayer;
class QPlainTextEdit;
class QStackedWidget;
class QToolButton;
class QVideoWidget;

namespace kc {

class PreviewPaneView : public QWidget {
 public:
  explicit PreviewPaneView(QWidget* parent = nullptr);
  ~PreviewPaneView() override;

  void showDisplay(const PreviewDisplay& display);
  // Told the file the player was handed when it cannot load it, with the player's message; never
  // once this view is being destroyed.
  void setMovieFailed(std::function<void(const QString& movieFile, const QString& description)> failed);

  // The controls, for tests.
  QString currentTab() const;
  QLabel* fileKindTextField() const { return fileKindTextField_; }
  QLabel* fileModDateTextField() const { return fileModDateTextField_; }
  QLabel* fileSizeTextField() const { return fileSizeTextField_; }
  QLabel* imageSizeTextField() const { return imageSizeTextField_; }
  QLabel* previewImageView() const { return previewImageView_; }
  QPlainTextEdit* previewTextView() const { return previewTextView_; }
  // None until the first movie.
  QMediaPlayer* previewMoviePlayer() const { return player_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* makeMoviePage();
  QMediaPlayer& player();
  void showImage();

  QStackedWidget* previewTabView_ = nullptr;
  QLabel* previewImageView_ = nullptr;
  QPlainTextEdit* previewTextView_ = nullptr;
  QVideoWidget* previewMovieView_ = nullptr;
  QMediaPlayer* player_ = nullptr;
  QAudioOutput* audioOutput_ = nullptr;
  QToolButton* playButton_ = nullptr;
  QLabel* fileKindTextField_ = nullptr;
  QLabel* fileModDateTextField_ = nullptr;
  QLabel* fileSizeTextField_ = nullptr;
  QLabel* imageSizeTextField_ = nullptr;
  // What is shown, so that an unchanged display is not laid out again.
  QImage image_;
  QString text_;
  QString movieFile_;
  std::function<void(const QString&, const QString&)> movieFailed_;
};

}  // namespace kc
