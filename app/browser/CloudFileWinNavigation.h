// Where a cloud file window is: the shown location (parentFileItem()) with its history (Back,
// Forward, Up), the category sidebar with one entry per cloud root and the trash and its highlight,
// the address bar and the search field. It decides which location shows; the window it belongs to
// shows it (Window::showLocation).
//
// changeParentFileItem() records the location in the history, stops a listing of the location it
// leaves and has the window show the new one. Back and Forward only move the history index. The
// address bar walks its path one folder at a time, each step waiting for that folder's listing,
// and gives up when another navigation came first; a path that leads to no folder is told
// ("directoryNotExistMessage") and the bar keeps the typed text to correct. "/" alone shows the
// top of the cloud, which offers the sidebar's roots under the sidebar's names
// (FileItem::makeTop); the bar's first component names one of those roots, by its path or its
// name, so the bar reaches whatever "/" lists and nothing else at that level; a search begun there
// ends there too. Every move first passes the online check (whenOnline): offline it has the
// connection checked and goes on once the service answers, else it shows the offline alert instead.
//
// The sidebar highlights the shown location's entry, or that of its nearest folder the sidebar
// shows. The highlight changes made by the navigation itself are told apart from the user's by
// categorySelectEventFlag(): it is cleared just before a row is selected, and the selection handler
// then only sets it again.
//
// Thread safety: main thread only. The address bar's listings and the online check's answers come
// back on the main queue; a result that arrives after the navigation is gone is dropped.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "FileItem.h"

class QItemSelectionModel;

namespace kc {

class CategoryModel;
struct DelegateState;

class CloudFileWinNavigation {
 public:
  // What the navigation asks of its window.
  struct Window {
    // Shows parentFileItem() (null: nothing chosen) with its children, as a new location.
    std::function<void()> showLocation;
    // The user cleared the sidebar's selection: nothing shows, the history stays as it is.
    std::function<void()> clearLocation;
  };

  // The sidebar lists `roots`; nothing is shown until the first changeParentFileItem().
  CloudFileWinNavigation(std::shared_ptr<DelegateState> state, const QList<FileItem::Ptr>& roots,
                         Window window);
  ~CloudFileWinNavigation();
  CloudFileWinNavigation(const CloudFileWinNavigation&) = delete;
  CloudFileWinNavigation& operator=(const CloudFileWinNavigation&) = delete;

  const QList<FileItem::Ptr>& rootFileItems() const;
  const FileItem::Ptr& parentFileItem() const { return parentFileItem_; }
  // Visited locations; a null pointer stands for nothing chosen (only at index 0).
  const QList<FileItem::Ptr>& history() const { return history_; }
  qint64 historyIndex() const { return historyIndex_; }
  bool canGoBack() const { return historyIndex_ > 0; }
  bool canGoForward() const { return historyIndex_ < history_.size() - 1; }
  bool categorySelectEventFlag() const { return categorySelectEventFlag_; }
  CategoryModel& categoryModel() { return *categoryModel_; }
  QItemSelectionModel& categorySelection() { return *categorySelection_; }

  // The navigation core: `item` (null: nothing) becomes the shown location.
  void changeParentFileItem(const FileItem::Ptr& item);
  void prevButtonAction();
  void nextButtonAction();
  void parentButtonAction();
  void addressTextFieldAction(const QString& text);
  // A search of the shown folder for the text; an empty text leaves the search.
  void searchFieldAction(const QString& text);
  // The sidebar's double click: once online, `toggleRow` expands or collapses the selected row
  // (nothing without a selection).
  void categoryOutlineViewDoubleClickAction(std::function<void()> toggleRow);
  // The sidebar selection changed (by the user or by the navigation).
  void outlineViewSelectionDidChange();
  // A click on the sidebar: on the highlighted entry of a folder other than the one shown (the
  // entry of a folder above it), that folder is shown.
  void categoryOutlineViewClickAction();

 private:
  // Runs `proceed` once the online check passed; dropped when the navigation is gone by then.
  void whenOnline(std::function<void()> proceed);
  void goToAddress(const QString& text);
  void searchFor(const QString& text);
  // The location shown and the sidebar row that follows it.
  void showLocation(const FileItem::Ptr& item);
  // Highlights the location's sidebar row, or its nearest folder's that the sidebar shows; none
  // when there is none.
  void selectSidebarRow(const FileItem::Ptr& item);
  void clearSidebarSelection();
  // Lists the sidebar anew and shows a fresh node of the entry's folder.
  void showSidebarNode(const FileItem::Ptr& node);
  void walkAddress(const FileItem::Ptr& node, QStringList components, quint64 navigation);
  // A fresh top of the cloud, offering the sidebar's roots.
  FileItem::Ptr makeTop() const;
  // The typed path leads to no folder: "directoryNotExistMessage"; the bar keeps the text.
  void addressNotFound();

  const std::shared_ptr<DelegateState> state_;
  const Window window_;
  // Dropped with the navigation, so that late listings see it is gone.
  const std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::unique_ptr<CategoryModel> categoryModel_;
  std::unique_ptr<QItemSelectionModel> categorySelection_;
  FileItem::Ptr parentFileItem_;
  QList<FileItem::Ptr> history_;
  qint64 historyIndex_ = -1;
  bool categorySelectEventFlag_ = true;
  // Grows with each navigation, so that an address bar walk still under way gives up.
  quint64 navigation_ = 0;
};

}  // namespace kc
