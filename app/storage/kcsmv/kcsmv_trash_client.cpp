// Trash work page by page: counting the items, listing pages in turn, and deleting the first
// page's items for good until the trash is empty.
#include <algorithm>
#include <cstdio>
#include <new>

#include "kcsmv_internal.h"
#include "kcsmv_response.h"

// all_items stays -1 and pages stays 0 until a begin call finds an item, and the later calls work
// out their progress from both, so begin has to come first. The client pointer is borrowed:
// closing the trash client leaves it open.
struct kcsmv_trash_client {
  int32_t state = kcsmv::kOpened;
  kcsmv_client_t* client = nullptr;
  int32_t per_page = 1;
  int32_t all_items = -1;
  int32_t pages = 0;
  int32_t current_page = 1;
};

namespace {

kcsmv_api_result_t* listPage(kcsmv_trash_client_t* tc, int32_t per_page, int32_t page) {
  kcsmv::ScriptCall call(tc->client, "api_trash_get_list");
  return call.integer(per_page).integer(page).run(2) ? call.textResult() : nullptr;
}

// NULL counts as a failure, so a text that did not parse needs no test of its own in the callers.
bool isSuccessStatus(const kcsmv_result_fileinfo_t* info) {
  return info && (info->base.status_code == 0 || info->base.status_code == 200);
}

// The progress after the current page, moving on to the next one. A page at or past the last
// reports the whole trash done.
void advancePage(kcsmv_trash_client_t* tc, kcsmv_trash_progress_t* progress) {
  // Before a successful begin all_items is -1; without the lower bound the cast below would turn
  // it into 4294967295.
  auto all = static_cast<int64_t>(std::max(tc->all_items, 0));
  kcsmv_trash_progress_t now{static_cast<uint32_t>(all), 0, 1};
  // With 25 items in pages of 10 (pages = 3), pages 1 and 2 report 10 done, 15 left and 20 done, 5
  // left. Page 3 reports 25 done, 0 left and finished, and current_page stays at 3.
  if (tc->current_page < tc->pages) {
    // The product is taken in 64 bits, as two int32_t values can overflow. The clamp also covers a
    // zero or negative page given to set_current_page.
    int64_t done = std::clamp(static_cast<int64_t>(tc->current_page) * tc->per_page, int64_t{0}, all);
    now = {static_cast<uint32_t>(done), static_cast<uint32_t>(all - done), 0};
    ++tc->current_page;
  }
  if (progress) *progress = now;
}

// The listed page's items, when the text is a successful listing; NULL (recorded) otherwise.
kcsmv_result_fileinfo_t* listedItems(kcsmv_trash_client_t* tc, const char* text) {
  kcsmv_result_fileinfo_t* info = kcsmv_api_result_parse_fileinfo(text);
  if (isSuccessStatus(info)) return info;
  kcsmv_api_result_free_fileinfo(info);
  kcsmv::setError(&tc->client->last_error, KCSMV_ERROR_SCRIPT, 0, text);
  return nullptr;
}

}  // namespace

extern "C" {

kcsmv_trash_client_t* kcsmv_client_api_open_trash_client(kcsmv_client_t* client, int32_t per_page) {
  if (!client) return nullptr;
  auto* tc = new (std::nothrow) kcsmv_trash_client_t;
  if (!tc) {
    kcsmv::setLocalError(client, "OutOfMemory");
    return nullptr;
  }
  tc->client = client;
  // At least 1, because begin divides by per_page.
  tc->per_page = std::max(per_page, 1);
  return tc;
}

int kcsmv_trash_client_begin(kcsmv_trash_client_t* tc) {
  if (!tc) return 0;
  tc->state = kcsmv::kBegun;
  // A page of one item is enough here, since the reply also carries the total.
  kcsmv_api_result_t* result = listPage(tc, 1, 1);
  kcsmv_result_fileinfo_t* info =
      result && result->ok ? kcsmv_api_result_parse_fileinfo(result->text) : nullptr;
  // An empty trash gives 0 just as a failed request does; the caller has to read the client's last
  // error to tell them apart.
  int found = isSuccessStatus(info) && info->item_count >= 1;
  if (found) {
    tc->all_items = info->all_items;
    // Rounds up: 25 items in pages of 10 give 24 / 10 + 1 = 3, and 20 items give 19 / 10 + 1 = 2.
    // Subtracting first keeps the sum within int32_t.
    tc->pages = tc->all_items > 0 ? (tc->all_items - 1) / tc->per_page + 1 : 0;
    tc->current_page = 1;
  }
  kcsmv_api_result_free_fileinfo(info);
  kcsmv_api_result_free(result);
  return found;
}

kcsmv_api_result_t* kcsmv_trash_client_get_list(kcsmv_trash_client_t* tc, kcsmv_trash_progress_t* progress) {
  if (!tc) return nullptr;
  kcsmv_api_result_t* result = listPage(tc, tc->per_page, tc->current_page);
  // A failed page leaves current_page and the caller's progress untouched, so the same page can be
  // asked for again.
  if (result && result->ok) advancePage(tc, progress);
  tc->state = kcsmv::kStepping;
  return result;
}

int kcsmv_trash_client_delete(kcsmv_trash_client_t* tc, kcsmv_trash_progress_t* progress) {
  if (!tc) return 0;
  tc->state = kcsmv::kStepping;
  // Deleted items leave the listing, so the next items to delete are always on the first page.
  kcsmv_api_result_t* result = listPage(tc, tc->per_page, 1);
  if (!result || !result->ok) {
    kcsmv_api_result_free(result);
    return 0;
  }
  // The round is counted before its items are deleted, so the return value, not the progress,
  // tells whether they are gone. In this method current_page counts rounds; the page listed stays
  // 1.
  advancePage(tc, progress);
  kcsmv_result_fileinfo_t* info = listedItems(tc, result->text);
  kcsmv_api_result_free(result);
  if (!info) return 0;

  int all_deleted = 1;
  // Stops at the first item that cannot be deleted. An item without a reference is skipped and
  // does not count as a failure.
  for (int32_t i = 0; i < info->item_count && all_deleted; ++i) {
    const char* href = info->items[i].href;
    if (!href) continue;
    std::printf("trash_delete: %s\n", href);
    kcsmv_api_result_t* deleted = kcsmv_client_api_trash_delete(tc->client, href);
    all_deleted = deleted && deleted->ok;
    kcsmv_api_result_free(deleted);
  }
  kcsmv_api_result_free_fileinfo(info);
  return all_deleted;
}

int32_t kcsmv_trash_client_get_count_to_operate(const kcsmv_trash_client_t* tc) {
  return tc ? tc->per_page : 0;
}

int32_t kcsmv_trash_client_get_allitems(const kcsmv_trash_client_t* tc) { return tc ? tc->all_items : 0; }

int32_t kcsmv_trash_client_get_pages(const kcsmv_trash_client_t* tc) { return tc ? tc->pages : 0; }

int32_t kcsmv_trash_client_get_current_page(const kcsmv_trash_client_t* tc) {
  return tc ? tc->current_page : 0;
}

// The page is stored as given and the next get_list asks for it; at or past pages, that step
// reports finished.
void kcsmv_trash_client_set_current_page(kcsmv_trash_client_t* tc, int32_t page) {
  if (tc) tc->current_page = page;
}

void kcsmv_trash_client_close(kcsmv_trash_client_t* tc) { delete tc; }

}  // extern "C"
