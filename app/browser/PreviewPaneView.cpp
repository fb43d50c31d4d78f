/*
 * Draws a PreviewDisplay: a stack with a page per tab above four lines of file details.
 * showDisplay() is the way in for new state; it compares picture, text and movie file with the
 * copies kept from the last call and reloads just what changed, so a repeated call does not
 * restart a movie. The media player is made on first need and reports a file it cannot load
 * through the callback given to setMovieFailed(). The widgets and the player belong to the Qt
 * object tree.
 */
#include "PreviewPaneView.h"

#include <QAudioOutput>
#include <QFormLayout>
#include <QLabel>
#include <QMediaPlayer>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QVideoWidget>

#include "Bundle.h"
#include "Properties.h"

namespace kc {
namespace {

// The pages of the stack, in the order of the tab identifiers.
const QString kTabs[] = {PreviewDisplay::kPicturePreviewTab, PreviewDisplay::kTextPreviewTab,
                         PreviewDisplay::kMoviePreviewTab, PreviewDisplay::kNoPreviewTab};

// Plain text is set because a QLabel otherwise guesses the format and would render a value that
// looks like markup.
QLabel* selectableLabel() {
  auto* label = new QLabel;
  label->setTextFormat(Qt::PlainText);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

}  // namespace

PreviewPaneView::PreviewPaneView(QWidget* parent) : QWidget(parent) {
  setMinimumWidth(int(Properties::sharedInstance().previewMinWidth().value_or(0)));

  previewImageView_ = new QLabel;
  previewImageView_->setAlignment(Qt::AlignCenter);
  // The picture is fitted to the room the pane gives; it never asks for more.
  previewImageView_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  previewTextView_ = new QPlainTextEdit;
  previewTextView_->setReadOnly(true);
  auto* noPreview = new QLabel;
  noPreview->setAlignment(Qt::AlignCenter);
  noPreview->setPixmap(style()->standardIcon(QStyle::SP_FileIcon).pixmap(64, 64));
  previewTabView_ = new QStackedWidget;
  // Pages are added in the order of kTabs, since showDisplay() and currentTab() use one index for
  // both: the movie page is index 2 in each. A new tab needs its place in both.
  previewTabView_->addWidget(previewImageView_);
  previewTabView_->addWidget(previewTextView_);
  previewTabView_->addWidget(makeMoviePage());
  previewTabView_->addWidget(noPreview);

  fileKindTextField_ = selectableLabel();
  fileModDateTextField_ = selectableLabel();
  fileSizeTextField_ = selectableLabel();
  imageSizeTextField_ = selectableLabel();
  auto* fields = new QFormLayout;
  fields->addRow(localized("previewKindTitle"), fileKindTextField_);
  fields->addRow(localized("previewModDateTitle"), fileModDateTextField_);
  fields->addRow(localized("previewSizeTitle"), fileSizeTextField_);
  fields->addRow(localized("previewImageSizeTitle"), imageSizeTextField_);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(previewTabView_, 1);
  layout->addLayout(fields);
  // The default display has no picture, text or movie, like the members, so this sets the tab and
  // the "--" lines and makes no player.
  showDisplay(PreviewDisplay());
}

PreviewPaneView::~PreviewPaneView() {
  // Whatever the player still says while it stops reaches nobody.
  movieFailed_ = nullptr;
  if (!player_) return;
  // stop() can change the playback state, and the handler for that would still reach for the
  // button while the view is being destroyed.
  player_->disconnect(this);
  player_->stop();
}

QWidget* PreviewPaneView::makeMoviePage() {
  previewMovieView_ = new QVideoWidget;
  playButton_ = new QToolButton;
  playButton_->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
  connect(playButton_, &QToolButton::clicked, this, [this] {
    // The button exists before any movie does, so a click may come while there is no player.
    if (!player_) return;
    if (player_->playbackState() == QMediaPlayer::PlayingState)
      player_->pause();
    else
      player_->play();
  });
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(previewMovieView_, 1);
  layout->addWidget(playButton_, 0, Qt::AlignHCenter);
  return page;
}

// Makes the player on the first call and returns the same one afterwards. The view is parent to
// both the player and the audio output, so neither is deleted by hand.
QMediaPlayer& PreviewPaneView::player() {
  if (player_) return *player_;
  audioOutput_ = new QAudioOutput(this);
  player_ = new QMediaPlayer(this);
  player_->setAudioOutput(audioOutput_);
  player_->setVideoOutput(previewMovieView_);
  // Only the player's state tells which file failed: an error it reports may still be about the
  // file it was handed before, while the new one loads.
  connect(player_, &QMediaPlayer::mediaStatusChanged, this, [this] {
    // The callback may be unset, and an empty path means no movie is wanted, so neither case is
    // reported.
    if (player_->mediaStatus() == QMediaPlayer::InvalidMedia && movieFailed_ && !movieFile_.isEmpty())
      movieFailed_(movieFile_, player_->errorString());
  });
  connect(player_, &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState state) {
    playButton_->setIcon(style()->standardIcon(state == QMediaPlayer::PlayingState ? QStyle::SP_MediaPause
                                                                                   : QStyle::SP_MediaPlay));
  });
  return *player_;
}

void PreviewPaneView::setMovieFailed(std::function<void(const QString&, const QString&)> failed) {
  movieFailed_ = std::move(failed);
}

QString PreviewPaneView::currentTab() const { return kTabs[previewTabView_->currentIndex()]; }

void PreviewPaneView::showDisplay(const PreviewDisplay& display) {
  // A tab that matches no entry leaves the current page in place.
  for (int page = 0; page < int(std::size(kTabs)); ++page)
    if (kTabs[page] == display.tab) previewTabView_->setCurrentIndex(page);
  fileKindTextField_->setText(display.kind);
  fileModDateTextField_->setText(display.modDate);
  fileSizeTextField_->setText(display.size);
  imageSizeTextField_->setText(display.imageSize);
  // Compares cache keys, not pixels: copies of one QImage share the key, so an unchanged picture
  // is not scaled again.
  if (display.image.cacheKey() != image_.cacheKey() || display.image.isNull() != image_.isNull()) {
    image_ = display.image;
    showImage();
  }
  if (display.text != text_) {
    text_ = display.text;
    // Painting is held back while the text is replaced, so no half-changed page shows.
    previewTabView_->setUpdatesEnabled(false);
    previewTextView_->setPlainText(text_);
    previewTabView_->setUpdatesEnabled(true);
  }
  if (display.movieFile != movieFile_) {
    // Stored before the source is set, because the status handler passes movieFile_ on as the file
    // that failed.
    movieFile_ = display.movieFile;
    // The player and its audio output are made for the first movie a window shows.
    if (!movieFile_.isEmpty() || player_) {
      player().stop();
      // An empty URL makes the player let go of the previous file.
      player().setSource(movieFile_.isEmpty() ? QUrl() : QUrl::fromLocalFile(movieFile_));
    }
  }
}

void PreviewPaneView::showImage() {
  if (image_.isNull()) {
    previewImageView_->clear();
    return;
  }
  const QSize room = previewImageView_->size();
  // Shrinks but does not enlarge: 4000 by 3000 pixels in a room of 400 by 400 become 400 by 300,
  // while 100 by 80 stay as they are.
  const QImage fitted = image_.width() > room.width() || image_.height() > room.height()
                            ? image_.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                            : image_;
  previewImageView_->setPixmap(QPixmap::fromImage(fitted));
}

void PreviewPaneView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Fits again from the stored full-size picture, so detail lost in a small pane returns when it
  // grows.
  showImage();
}

}  // namespace kc
