/*
 * Builds the widgets once in the constructor and from then on copies the controller's state into
 * them. The controller calls back after a change, and refresh() reads its whole view again and
 * hands the parts to show() and showLeftOut(). Two events go the other way: the animation stopping
 * and the window closing. The controller is held by reference and must outlive the view, whose
 * destructor still calls it.
 */
#include "SyncStatusWindowView.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMovie>
#include <QPointer>
#include <QProgressBar>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "Bundle.h"
#include "EscapeClosesWindow.h"

namespace kc {

namespace {

QString image(const QString& name, const QString& type) {
  return Bundle::mainBundle().pathForResource(name, type, QStringLiteral("images"));
}

// A label left to detect its format would render a file name such as "<b>a</b>.txt" as markup;
// plain text shows it as it is.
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
  closeOnEscape(*this);
  setWindowTitle(localized("syncStatusWindowTitle"));
  stateAnimeImage_->setMovie(stateAnimation_);
  stateText_->setMinimumWidth(360);
  // A failed run's reason may be long: it wraps rather than widening the window.
  stateText_->setWordWrap(true);
  // One size for both pictures, so the text beside them stays put when one replaces the other.
  stateImage_->setFixedSize(32, 32);
  stateAnimeImage_->setFixedSize(32, 32);

  auto* state = new QHBoxLayout;
  state->addWidget(stateImage_);
  state->addWidget(stateAnimeImage_);
  state->addWidget(stateText_, 1);
  // The layout has to exist before the three make calls below: each adds its box through layout(),
  // and their order is the order on screen.
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(state);
  upload_ = makeDirection("syncStatusUploadTitle");
  download_ = makeDirection("syncStatusDownloadTitle");
  leftOutList_ = makeLeftOutList();

  // A movie that ran out of loops (or could not be read) stops by itself; the toolbar restarts it.
  connect(stateAnimation_, &QMovie::stateChanged, this, [this](QMovie::MovieState state) {
    // When refresh() stops the movie, this signal is raised too; the isAnimating() check keeps
    // that stop from being reported as one the movie made by itself.
    if (state == QMovie::NotRunning && controller_.isAnimating()) controller_.animationStopped();
  });
  controller_.setViewUpdate([view = QPointer<SyncStatusWindowView>(this)] {
    if (view) view->refresh();
  });
  refresh();
}

// Clears the callback, which would otherwise stay with the controller after the view is gone.
SyncStatusWindowView::~SyncStatusWindowView() { controller_.setViewUpdate({}); }

SyncStatusWindowView::Direction SyncStatusWindowView::makeDirection(const char* titleKey) {
  auto* box = new QGroupBox(localized(titleKey), this);
  // Filled by position, in the order of Direction's fields; four of the five are labels, so
  // swapping two would still compile.
  const Direction controls{plainLabel(box), new QProgressBar(box), plainLabel(box), plainLabel(box),
                           plainLabel(box)};
  controls.progress->setRange(0, 100);
  controls.progress->setTextVisible(false);
  controls.path->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // Room for the widest figures, so that the bars of both directions line up.
  controls.percentage->setMinimumWidth(controls.percentage->fontMetrics().horizontalAdvance("100%"));
  controls.rate->setMinimumWidth(controls.rate->fontMetrics().horizontalAdvance("1023.9 MB/s"));
  auto* grid = new QGridLayout(box);
  grid->addWidget(controls.path, 0, 0, 1, 3);
  grid->addWidget(controls.progress, 1, 0);
  grid->addWidget(controls.percentage, 1, 1);
  grid->addWidget(controls.rate, 1, 2);
  grid->addWidget(controls.remaining, 2, 0, 1, 3);
  grid->setColumnStretch(0, 1);
  layout()->addWidget(box);
  return controls;
}

QTreeWidget* SyncStatusWindowView::makeLeftOutList() {
  auto* box = new QGroupBox(localized("syncLeftOutTitle"), this);
  auto* list = new QTreeWidget(box);
  list->setColumnCount(2);
  list->setHeaderLabels({localized("syncLeftOutItemColumnTitle"), localized("syncLeftOutReasonColumnTitle")});
  list->setRootIsDecorated(false);
  list->setSelectionMode(QAbstractItemView::NoSelection);
  list->setWordWrap(true);
  list->header()->setStretchLastSection(true);
  (new QVBoxLayout(box))->addWidget(list);
  layout()->addWidget(box);
  // Kept so that the title and the list hide together.
  leftOutBox_ = box;
  return list;
}

void SyncStatusWindowView::showLeftOut() {
  const QList<SyncLeftOutRow>& rows = controller_.leftOut();
  // Unset before the first call, shownLeftOut_ differs even from an empty list, so that call goes
  // on and hides the box when there are no rows.
  if (shownLeftOut_ == rows) return;
  shownLeftOut_ = rows;
  leftOutList_->clear();
  for (const SyncLeftOutRow& row : rows) {
    auto* item = new QTreeWidgetItem(leftOutList_, {row.path, row.reason});
    item->setToolTip(0, row.path);
    item->setToolTip(1, row.reason);
  }
  leftOutList_->resizeColumnToContents(0);
  leftOutBox_->setVisible(!rows.isEmpty());
}

void SyncStatusWindowView::show(const Direction& controls, const SyncDirectionDisplay& display) {
  controls.path->setText(display.path);
  // The fraction is cut, not rounded: 42.5 sets the bar to 42.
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
  showLeftOut();
  stateText_->setText(display.stateText);
  stateImage_->setPixmap(display.stateWarning
                             ? style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(stateImage_->size())
                             : QPixmap(image(QStringLiteral("syncState"), QStringLiteral("png"))));
  stateImage_->setVisible(display.stateImageVisible);
  stateAnimeImage_->setVisible(display.stateAnimeImageVisible);
  const bool running = stateAnimation_->state() == QMovie::Running;
  if (display.stateAnimeAnimating && !running) stateAnimation_->start();
  if (!display.stateAnimeAnimating && running) stateAnimation_->stop();

  // Comes last, so that a window shown here already holds the new state.
  presence_.follow(*this, state.visible, state.raiseCount);
}

void SyncStatusWindowView::closeEvent(QCloseEvent* event) {
  event->accept();
  // Without this the controller would still count the window as visible after the user closed it.
  controller_.closeWindow();
}

}  // namespace kc
