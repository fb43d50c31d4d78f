// The choice of the browser that imported bookmarks go into: four radio cells with the tags 1
// Safari, 2 Firefox, 3 Chrome and 4 Chromium, each enabled only when that browser is installed,
// and Import (1, enabled when any is) and Cancel (0). The chosen tag gives the importer's browser
// type (browserTypeForTag) and, for Chrome and Chromium, which of the two (applicationForTag).
// The view (ImportSelectDialog) installs itself as the session and only reads view().
//
// The first chosen cell is Safari's when it is installed, otherwise the first installed one:
// Import pressed at once never aims at a browser that is not there.
//
// Thread safety: main thread only.
#pragma once

#include <QString>
#include <functional>

#include "DialogController.h"

namespace kc {

struct InstalledBrowsers {
  bool safari = false;
  bool firefox = false;
  bool chrome = false;
  bool chromium = false;
  bool any() const { return safari || firefox || chrome || chromium; }
};

class ImportSelectWinController : public DialogController {
 public:
  static constexpr int kSafariTag = 1;
  static constexpr int kFirefoxTag = 2;
  static constexpr int kChromeTag = 3;
  static constexpr int kChromiumTag = 4;
  static constexpr int kCellCount = 4;

  struct View {
    int selectedTag = kSafariTag;
    // By tag: [0] Safari, [1] Firefox, [2] Chrome, [3] Chromium.
    bool cellEnabled[kCellCount] = {false, false, false, false};
    bool importEnabled = false;
  };

  // The browsers installed on this computer now (KCApplication).
  static InstalledBrowsers installedBrowsers();
  // 3 (Chrome) and 4 (Chromium) give 2, 2 (Firefox) gives 1, any other tag 0 (Safari).
  static int browserTypeForTag(int tag);
  // The application the item goes into: "Chrome" for 3, "Chromium" for 4, else "".
  static QString applicationForTag(int tag);

  // Shows the dialog over the browsers given; 1 when the user chose Import, 0 otherwise.
  int showDialog(const InstalledBrowsers& installed);
  // A click on a cell; a disabled cell is not chosen.
  void selectCell(int tag);
  void importButtonAction();
  void cancelButtonAction() { finish(0); }

  int selectedTag() const { return view_.selectedTag; }
  int browserType() const { return browserTypeForTag(view_.selectedTag); }
  QString application() const { return applicationForTag(view_.selectedTag); }
  const View& view() const { return view_; }
  // Called after every change; the view reads view() then.
  void setViewUpdate(std::function<void()> update) { update_ = std::move(update); }

 private:
  void changed();

  View view_;
  std::function<void()> update_;
};

}  // namespace kc
