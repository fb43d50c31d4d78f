#include "EdsAddressBook.h"

#include <libebook/libebook.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "AppLog.h"
#include "VCardPerson.h"

namespace kc {
namespace {

// How long the backend of a remote address book may take to go online before it is used offline.
constexpr guint32 kWaitForConnectedSeconds = 10;
// The source registry of the Evolution Data Server this is built against.
constexpr const char* kRegistryService = "org.gnome.evolution.dataserver.Sources5";
constexpr const char* kRegistryPath = "/org/gnome/evolution/dataserver/SourceManager";

// Cancels the service calls made under it once the time-out has passed.
class Deadline {
 public:
  explicit Deadline(std::chrono::milliseconds timeout)
      : cancellable_(g_cancellable_new()), watcher_([this, timeout] {
          std::unique_lock lock(mutex_);
          if (!ended_.wait_for(lock, timeout, [this] { return done_; })) g_cancellable_cancel(cancellable_);
        }) {}
  ~Deadline() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    ended_.notify_one();
    watcher_.join();
    g_object_unref(cancellable_);
  }
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;

  GCancellable* cancellable() const { return cancellable_; }

 private:
  GCancellable* cancellable_;
  std::mutex mutex_;
  std::condition_variable ended_;
  bool done_ = false;  // guarded by mutex_
  std::thread watcher_;
};

Error failure(const char* what, GError* error) {
  const Error result{
      "EdsAddressBook", error ? error->code : 0,
      QStringLiteral("%1: %2").arg(what, error ? QString::fromUtf8(error->message) : "failed")};
  g_clear_error(&error);
  return result;
}

}  // namespace

struct EdsAddressBook::Connection {
  GMainContext* context = g_main_context_new();
  GMainLoop* loop = g_main_loop_new(context, FALSE);
  std::thread loopThread;
  ESourceRegistry* registry = nullptr;
  ESource* source = nullptr;
  EBookClient* client = nullptr;

  // The loop stops before the objects it dispatches for go; what their release leaves on the context
  // (the end of their signal subscriptions) is run here before the context goes too.
  ~Connection() {
    if (loopThread.joinable()) {
      quitLoop();
      loopThread.join();
    }
    if (client) g_object_unref(client);
    if (source) g_object_unref(source);
    if (registry) g_object_unref(registry);
    while (g_main_context_iteration(context, FALSE)) {
    }
    g_main_loop_unref(loop);
    g_main_context_unref(context);
  }

  // Quits from within the loop: g_main_loop_quit() before g_main_loop_run() has begun is lost.
  void quitLoop() {
    GSource* quit = g_idle_source_new();
    g_source_set_callback(
        quit,
        [](gpointer running) {
          g_main_loop_quit(static_cast<GMainLoop*>(running));
          return G_SOURCE_REMOVE;
        },
        loop, nullptr);
    g_source_attach(quit, context);
    g_source_unref(quit);
  }

  // The registry's own start-up waits for D-Bus's call time-out whatever the cancellable says, so a
  // registry that does not answer is found out first, within ours (this also starts it).
  static std::optional<Error> pingRegistry(GCancellable* cancellable, std::chrono::milliseconds timeout) {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, cancellable, &error);
    if (!bus) return failure("no session bus", error);
    GVariant* reply = g_dbus_connection_call_sync(
        bus, kRegistryService, kRegistryPath, "org.freedesktop.DBus.Peer", "Ping", nullptr, nullptr,
        G_DBUS_CALL_FLAGS_NONE, int(timeout.count()), cancellable, &error);
    g_object_unref(bus);
    if (!reply) return failure("the source registry does not answer", error);
    g_variant_unref(reply);
    return std::nullopt;
  }

  // The registry delivers its changes to the main context it was made under: ours, run here.
  std::optional<Error> openRegistry(GCancellable* cancellable) {
    GError* error = nullptr;
    g_main_context_push_thread_default(context);
    registry = e_source_registry_new_sync(cancellable, &error);
    g_main_context_pop_thread_default(context);
    if (!registry) return failure("no source registry", error);
    loopThread = std::thread([this] { g_main_loop_run(loop); });
    return std::nullopt;
  }

  // The client's signals, like the registry's, go to our context. The wait for a remote backend to
  // go online runs after the context is popped: under it, the wait stalls for its full length.
  std::optional<Error> openClient(GCancellable* cancellable) {
    source = e_source_registry_ref_default_address_book(registry);
    if (!source) return failure("no default address book", nullptr);
    GError* error = nullptr;
    g_main_context_push_thread_default(context);
    EClient* opened = e_book_client_connect_sync(source, guint32(-1) /* no wait */, cancellable, &error);
    g_main_context_pop_thread_default(context);
    if (!opened) return failure("the address book does not open", error);
    client = E_BOOK_CLIENT(opened);
    e_client_wait_for_connected_sync(opened, kWaitForConnectedSeconds, cancellable, nullptr);
    return std::nullopt;
  }
};

std::shared_ptr<EdsAddressBook> EdsAddressBook::connect(std::chrono::milliseconds timeout) {
  auto connection = std::make_unique<Connection>();
  std::optional<Error> error;
  {
    const Deadline deadline(timeout);
    error = Connection::pingRegistry(deadline.cancellable(), timeout);
    if (!error) error = connection->openRegistry(deadline.cancellable());
    if (!error) error = connection->openClient(deadline.cancellable());
  }
  if (error) {
    KC_LOG("", "No address book: %s", qUtf8Printable(error->description));
    return nullptr;
  }
  return std::shared_ptr<EdsAddressBook>(new EdsAddressBook(std::move(connection), timeout));
}

EdsAddressBook::EdsAddressBook(std::unique_ptr<Connection> connection, std::chrono::milliseconds timeout)
    : connection_(std::move(connection)), timeout_(timeout) {}

EdsAddressBook::~EdsAddressBook() = default;

QString EdsAddressBook::displayName() const {
  return QString::fromUtf8(e_source_get_display_name(connection_->source));
}

QList<ABPerson> EdsAddressBook::people() {
  error_.reset();
  EBookQuery* query = e_book_query_any_field_contains("");
  gchar* everyone = e_book_query_to_string(query);
  e_book_query_unref(query);
  GSList* contacts = nullptr;
  GError* error = nullptr;
  bool read = false;
  {
    const Deadline deadline(timeout_);
    read = e_book_client_get_contacts_sync(connection_->client, everyone, &contacts, deadline.cancellable(),
                                           &error);
  }
  g_free(everyone);
  QList<ABPerson> people;
  if (!read) {
    error_ = failure("the address book cannot be read", error);
    return people;
  }
  for (GSList* item = contacts; item; item = item->next)
    people << VCardPerson::personFromContact(E_CONTACT(item->data));
  g_slist_free_full(contacts, g_object_unref);
  return people;
}

void EdsAddressBook::addRecord(const ABPerson& person) { pending_ << person; }

bool EdsAddressBook::save() {
  error_.reset();
  if (pending_.isEmpty()) return true;
  GSList* contacts = nullptr;
  for (const ABPerson& person : pending_)
    contacts = g_slist_prepend(contacts, VCardPerson::contactFromPerson(person));
  contacts = g_slist_reverse(contacts);
  GError* error = nullptr;
  bool added = false;
  {
    const Deadline deadline(timeout_);
    added = e_book_client_add_contacts_sync(connection_->client, contacts, E_BOOK_OPERATION_FLAG_NONE,
                                            nullptr, deadline.cancellable(), &error);
  }
  g_slist_free_full(contacts, g_object_unref);
  if (!added) {
    error_ = failure("people cannot be added to the address book", error);
    return false;
  }
  pending_.clear();
  return true;
}

}  // namespace kc
