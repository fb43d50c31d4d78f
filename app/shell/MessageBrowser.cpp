#include "MessageBrowser.h"

#include <QBuffer>
#include <QImage>
#include <QTextDocument>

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

}  // namespace kc
