#include "SyncStatusWindowView.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QMovie>
#include <QPointer>
#include <QProgressBar>

#include "Bundle.h"

namespace kc {

namespace {

QString localized(const char* key) { return Bundle::mainBundle().localizedString(key); }
QString image(const QString& name, const QString& type) {
  return Bundle::mainBundle().pathForResource(name, type, QStringLiteral("images"));
}

QLabel* plainLabel(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  return label;
}

}  // namespace

SyncStatusWindowView::SyncStatusWindowView(SyncStatusWinController& controller, QWidget* parent)
    : QWidget(parent, Qt::Window),
      controller_(controller),
      stateImage_(new QLabel(this)),
      stateAnimeImage_(new QLabel(this)),
      stateAnimation_(new QMovie(image(QStringLiteral("syncStateAnime"), QStringLiteral("gif")), {}, this)),
      stateText_(plainLabel(this)) {
  setWindowTitle(localized("syncStatusWindowTitle"));
  stateImage_->setPixmap(QPixmap(image(QStringLiteral("syncState"), QStringLiteral("png"))));
  stateAnimeImage_->setMovie(stateAnimation_);
  stateText_->setMinimumWidth(360);

  auto* layout = new QGridLayout(this);
  layout->addWidget(stateImage_, 0, 0);
  layout->addWidget(stateAnimeImage_, 0, 0);
  layout->addWidget(stateText_, 0, 1, 1, 3);
  upload_ = makeDirection("syncStatusUploadTitle", 1);
  download_ = makeDirection("syncStatusDownloadTitle", 4);
  layout->setColumnStretch(1, 1);

  // A movie that ran out of loops (or could not be read) stops by itself; the toolbar restarts it.
  connect(stateAnimation_, &QMovie::stateChanged, this, [this](QMovie::MovieState state) {
    if (state == QMovie::NotRunning && controller_.isAnimating()) controller_.animationStopped();
  });
  controller_.setViewUpdate([view = QPointer<SyncStatusWindowView>(this)] {
    if (view) view->refresh();
  });
  refresh();
}

SyncStatusWindowView::~SyncStatusWindowView() { controller_.setViewUpdate({}); }

SyncStatusWindowView::Direction SyncStatusWindowView::makeDirection(const char* titleKey, int row) {
  auto* layout = static_cast<QGridLayout*>(this->layout());
  auto* title = plainLabel(this);
  title->setText(localized(titleKey));
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  const Direction controls{plainLabel(this), new QProgressBar(this), plainLabel(this), plainLabel(this),
                           plainLabel(this)};
  controls.progress->setRange(0, 100);
  controls.progress->setTextVisible(false);
  controls.path->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(title, row, 0, 1, 2);
  layout->addWidget(controls.path, row + 1, 0, 1, 4);
  layout->addWidget(controls.progress, row + 2, 0, 1, 2);
  layout->addWidget(controls.percentage, row + 2, 2);
  layout->addWidget(controls.rate, row + 2, 3);
  layout->addWidget(controls.remaining, row + 3, 0, 1, 4);
  return controls;
}

void SyncStatusWindowView::show(const Direction& controls, const SyncDirectionDisplay& display) {
  controls.path->setText(display.path);
  controls.progress->setValue(int(display.progress));
  controls.percentage->setText(display.percentage);
  controls.remaining->setText(display.remaining);
  controls.rate->setText(display.rate);
}

void SyncStatusWindowView::refresh() {
  const SyncStatusWinController::View& state = controller_.view();
  const SyncStatusDisplay& display = state.display;
  show(upload_, display.upload);
  show(download_, display.download);
  stateText_->setText(display.stateText);
  stateImage_->setVisible(display.stateImageVisible);
  stateAnimeImage_->setVisible(display.stateAnimeImageVisible);
  const bool running = stateAnimation_->state() == QMovie::Running;
  if (display.stateAnimeAnimating && !running) stateAnimation_->start();
  if (!display.stateAnimeAnimating && running) stateAnimation_->stop();

  if (!state.visible) {
    hide();
    return;
  }
  QWidget::show();
  if (state.raiseCount != raisedAt_) {
    raisedAt_ = state.raiseCount;
    raise();
    activateWindow();
  }
}

void SyncStatusWindowView::closeEvent(QCloseEvent* event) {
  event->accept();
  controller_.closeWindow();
}

}  // namespace kc
