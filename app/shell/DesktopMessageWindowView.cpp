#include "DesktopMessageWindowView.h"

#include <QBuffer>
#include <QCloseEvent>
#include <QImage>
#include <QPointer>
#include <QTextDocument>
#include <QVBoxLayout>

#include "Bundle.h"

namespace kc {

namespace {

// A transparent pixel, as PNG bytes.
QByteArray blankImage() {
  QImage pixel(1, 1, QImage::Format_ARGB32);
  pixel.fill(Qt::transparent);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  pixel.save(&buffer, "PNG");
  return bytes;
}

class ClosedDocument : public QTextDocument {
 public:
  using QTextDocument::QTextDocument;

 protected:
  // A picture the document is given no image for is read from its name as a file path by the
  // text layout itself; a blank one leaves it nothing to read.
  QVariant loadResource(int type, const QUrl&) override {
    static const QByteArray blank = blankImage();
    if (type == QTextDocument::ImageResource) return blank;
    return {};
  }
};

}  // namespace

MessageBrowser::MessageBrowser(QWidget* parent) : QTextBrowser(parent) {
  setDocument(new ClosedDocument(this));
  setOpenLinks(false);
  setOpenExternalLinks(false);
  setContextMenuPolicy(Qt::NoContextMenu);
  setFrameShape(QFrame::NoFrame);
  viewport()->setAutoFillBackground(false);
}

DesktopMessageWindowView::DesktopMessageWindowView(DesktopMessageWinController& controller, QWidget* parent)
    : QWidget(parent, Qt::Window), controller_(controller), browser_(new MessageBrowser(this)) {
  setWindowTitle(Bundle::mainBundle().localizedString("desktopMessageWindowTitle"));
  resize(420, 300);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(browser_);
  connect(browser_, &QTextBrowser::anchorClicked, this,
          [this](const QUrl& url) { controller_.linkClicked(url); });
  controller_.setViewUpdate([view = QPointer<DesktopMessageWindowView>(this)] {
    if (view) view->refresh();
  });
  refresh();
}

DesktopMessageWindowView::~DesktopMessageWindowView() { controller_.setViewUpdate({}); }

void DesktopMessageWindowView::refresh() {
  const DesktopMessageWinController::View& state = controller_.view();
  if (state.page != shownPage_) {
    shownPage_ = state.page;
    browser_->setHtml(shownPage_);
  }
  presence_.follow(*this, state.visible, state.raiseCount);
}

void DesktopMessageWindowView::closeEvent(QCloseEvent* event) {
  event->accept();
  controller_.closeDesktopMessage();
}

}  // namespace kc
