// A text browser for pages that come from elsewhere (the service's desktop messages, the report
// pages other devices exported) and so are not trusted: it shows the page and nothing it names.
//
// - Its document loads no resource, whatever the address: a style sheet or another page gets
//   nothing, a picture a blank pixel. A text document left to itself reads local files and
//   "data:" addresses, and the text layout reads a picture it is given none for from its name as
//   a file path; the blank pixel leaves it nothing to read.
// - It runs no script (a text document has no script engine) and has no context menu.
// - It follows no link: a click (or a link activated by the keyboard) only emits anchorClicked,
//   and the window around it decides. It never has a source, so there is no history to go back
//   or home to, and a relative address names no local file.
// - It draws no frame and no background of its own.
//
// Thread safety: main thread only, as every widget.
#pragma once

#include <QTextBrowser>

namespace kc {

class MessageBrowser : public QTextBrowser {
 public:
  explicit MessageBrowser(QWidget* parent = nullptr);
};

}  // namespace kc
