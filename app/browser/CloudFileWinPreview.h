// The preview pane of one cloud file window, following the file list's selection (which the icon
// view shares): one selected item shows in the pane (PreviewPane); a folder or a trash entry shows
// its lines only, and a hidden pane shows the selected item's lines only and downloads nothing.
//
// The selection changes the window makes itself (a navigation, a reload, a re-sort, a delete) are
// told apart from the user's by OwnChange, held while the window makes them: offline, only a
// selection of the user's that would start a preview download shows the offline alert; the
// window's own only refresh the pane, once when the last OwnChange ends, and keep its preview while
// the same item stays selected. A reset of the rows drops the selection without a signal: outside
// the window's own changes, the pane is then refreshed from the main queue, after the views heard
// of the reset.
//
// Thread safety: main thread only. The pane's downloads run on Dispatch's pool and come back on
// the main queue; a refresh queued before the preview is gone is dropped.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "FileItem.h"

class QItemSelectionModel;

namespace kc {

class FileListModel;
class PreviewPane;
struct DelegateState;

class CloudFileWinPreview {
 public:
  // What the preview reads of its window.
  struct Window {
    // The shown location, or null.
    std::function<FileItem::Ptr()> location;
    // The pane is shown.
    std::function<bool()> shown;
    // The pane's display changed.
    std::function<void()> changed;
  };

  // Marks a selection change the window makes itself; the last one to end refreshes the pane once
  // for all the changes made meanwhile.
  class OwnChange {
   public:
    explicit OwnChange(CloudFileWinPreview& preview);
    ~OwnChange();
    OwnChange(const OwnChange&) = delete;
    OwnChange& operator=(const OwnChange&) = delete;

   private:
    CloudFileWinPreview& preview_;
  };

  // Follows the selection of `files`; both outlive the preview.
  CloudFileWinPreview(FileListModel& files, QItemSelectionModel& selection,
                      std::shared_ptr<DelegateState> state, Window window);
  ~CloudFileWinPreview();
  CloudFileWinPreview(const CloudFileWinPreview&) = delete;
  CloudFileWinPreview& operator=(const CloudFileWinPreview&) = delete;

  const PreviewPane& pane() const { return *pane_; }
  // The pane was shown: it previews the selection it missed.
  void paneShown();
  // The pane's player could not load the movie file it was handed (PreviewPane::movieFailed()).
  void movieFailed(const QString& movieFile, const QString& description);

 private:
  // The window's own changes: a selection that still holds the item the pane shows keeps its
  // preview (a re-sort, a reload); any other refreshes the pane without the offline alert.
  void ownChangeEnded();
  void selectionDidChange(bool userSelection, bool keepSameItem);

  FileListModel& files_;
  QItemSelectionModel& selection_;
  const std::shared_ptr<DelegateState> state_;
  const Window window_;
  std::unique_ptr<PreviewPane> pane_;
  // Above 0 while the window changes the list's selection itself.
  int ownChangeDepth_ = 0;
  // The selection changed while ownChangeDepth_ was above 0.
  bool ownChangeMade_ = false;
  // The context of the connections to the model and the selection, which end with the preview.
  QObject connections_;
  // Dropped with the preview, so that a refresh queued before sees it is gone.
  const std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kc
