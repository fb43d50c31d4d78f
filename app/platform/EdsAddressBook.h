// The user's address book in Evolution Data Server (what GNOME Contacts and Evolution show): the
// default address book of the source registry, reached over the session bus through libebook.
// People are read and added as vCards (VCardPerson.h); save() adds the pending people in one call.
//
// connect() gives nullptr when this computer has no such address book: no session bus, no
// registry or address book service on it, no default address book, or no answer within the
// time-out. Every call to the service is bounded by a time-out too; a call that fails leaves its
// reason in error().
//
// Thread safety: used by one thread at a time (as AddressBook). A thread of its own runs the main
// context the registry and the address book's client deliver their signals to, which keeps their
// view of the service current whichever thread uses them.
#pragma once

#include <chrono>
#include <memory>

#include "AddressBook.h"
#include "Error.h"

namespace kc {

class EdsAddressBook : public AddressBook {
 public:
  static constexpr std::chrono::seconds kTimeout{20};

  static std::shared_ptr<EdsAddressBook> connect(std::chrono::milliseconds timeout = kTimeout);
  ~EdsAddressBook() override;

  QList<ABPerson> people() override;
  void addRecord(const ABPerson& person) override;
  bool save() override;
  void discardPending() override { pending_.clear(); }
  std::optional<Error> error() const override { return error_; }

  // The address book's name as the registry shows it ("Personal").
  QString displayName() const;

 private:
  struct Connection;
  EdsAddressBook(std::unique_ptr<Connection> connection, std::chrono::milliseconds timeout);

  std::unique_ptr<Connection> connection_;
  std::chrono::milliseconds timeout_;
  QList<ABPerson> pending_;
  std::optional<Error> error_;
};

}  // namespace kc
