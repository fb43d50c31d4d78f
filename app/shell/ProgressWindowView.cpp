#include "ProgressWindowView.h"

#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTextDocument>
#include <algorithm>

#include "Bundle.h"

namespace kc {

namespace {

QLabel* plainLabel(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  return label;
}

// A text line across the window, at least as wide as the window should be.
QLabel* wideLine(bool shown, QGridLayout& layout, QWidget* parent) {
  if (!shown) return nullptr;
  QLabel* label = plainLabel(parent);
  label->setMinimumWidth(360);
  layout.addWidget(label, layout.rowCount(), 0, 1, 2);
  return label;
}

void setText(QLabel* label, const QString& text) {
  if (label) label->setText(text);
}

}  // namespace

ProgressWindowView::ProgressWindowView(ProgressWinController& controller, const ProgressWindowParts& parts,
                                       QWidget* parent)
    : QDialog(parent), controller_(controller), titleKey_(parts.titleKey), progress_(new QProgressBar(this)) {
  setWindowModality(Qt::ApplicationModal);
  progress_->setTextVisible(false);

  auto* layout = new QGridLayout(this);
  titleText_ = wideLine(parts.titleText, *layout, this);
  fileName_ = wideLine(parts.fileName, *layout, this);
  layout->addWidget(progress_, layout->rowCount(), 0, 1, 2);
  progressText_ = wideLine(parts.progressText, *layout, this);
  if (parts.counters) {
    const int row = layout->rowCount();
    proceeded_ = plainLabel(this);
    remaining_ = plainLabel(this);
    layout->addWidget(proceeded_, row, 0);
    layout->addWidget(remaining_, row, 1, Qt::AlignRight);
  }
  if (parts.buttonKey) {
    cancelButton_ = new QPushButton(localized(parts.buttonKey), this);
    cancelButton_->setAutoDefault(false);
    layout->addWidget(cancelButton_, layout->rowCount(), 0, 1, 2, Qt::AlignRight);
    connect(cancelButton_, &QPushButton::clicked, this, [this] { controller_.cancelAction(); });
  }

  controller_.setViewUpdate([view = QPointer<ProgressWindowView>(this)] {
    if (view) view->refresh();
  });
  refresh();
}

ProgressWindowView::~ProgressWindowView() { controller_.setViewUpdate({}); }

void ProgressWindowView::refresh() {
  const ProgressWinController::View& state = controller_.view();
  const ProgressDisplay& display = state.display;
  setWindowTitle(display.title.isEmpty() && titleKey_ ? localized(titleKey_) : display.title);
  setText(titleText_, display.titleText);
  if (fileName_) {
    // A long path keeps its start and its file name; the whole path shows in the tooltip.
    const int nameWidth = std::max(fileName_->width(), fileName_->minimumWidth());
    fileName_->setText(fileName_->fontMetrics().elidedText(display.fileName, Qt::ElideMiddle, nameWidth));
    // A tool tip takes a text that looks like markup as markup; the name is a cloud name.
    fileName_->setToolTip(Qt::convertFromPlainText(display.fileName, Qt::WhiteSpaceNoWrap));
  }
  // A range of 0 to 0 makes the bar busy (indeterminate, animated by the style).
  progress_->setRange(0, display.busy ? 0 : 100);
  progress_->setValue(display.busy ? 0 : int(display.progress));
  if (progressText_) {
    progressText_->setText(display.progressText);
    // The text is drawn at once, not when the loop next paints.
    if (state.visible) progressText_->repaint();
  }
  setText(proceeded_, display.proceeded);
  setText(remaining_, display.remaining);
  if (cancelButton_) cancelButton_->setEnabled(display.cancelEnabled);
  setVisible(state.visible);
}

void ProgressWindowView::reject() {
  if (cancelButton_) controller_.cancelAction();
}

}  // namespace kc
