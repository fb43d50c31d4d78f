// The user's contacts: people with text properties (names and their phonetic readings) and
// multi-valued ones (e-mail addresses, phone numbers), each value carrying a label. Property and
// label names are the constants below; a label outside them is the user's own text.
//
// The system's address book is Evolution Data Server's (EdsAddressBook.h); where this computer
// has none, sharedAddressBook() is nullptr, and the next call looks again (the service may start
// after the app). Tests install one in memory instead (see testsupport/MemoryAddressBook.h of the
// settings module).
//
// Thread safety: sharedAddressBook() and setShared() are thread-safe; an implementation is used
// by one thread at a time.
#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <memory>
#include <optional>

#include "Error.h"

namespace kc {

inline constexpr const char* kABFirstNameProperty = "First";
inline constexpr const char* kABLastNameProperty = "Last";
inline constexpr const char* kABFirstNamePhoneticProperty = "FirstPhonetic";
inline constexpr const char* kABLastNamePhoneticProperty = "LastPhonetic";
inline constexpr const char* kABEmailProperty = "Email";
inline constexpr const char* kABPhoneProperty = "Phone";

inline constexpr const char* kABEmailWorkLabel = "_$!<Work>!$_";
inline constexpr const char* kABEmailHomeLabel = "_$!<Home>!$_";
inline constexpr const char* kABPhoneWorkLabel = "_$!<Work>!$_";
inline constexpr const char* kABPhoneHomeLabel = "_$!<Home>!$_";
inline constexpr const char* kABPhoneMobileLabel = "_$!<Mobile>!$_";
inline constexpr const char* kABPhoneMainLabel = "_$!<Main>!$_";
inline constexpr const char* kABPhoneiPhoneLabel = "iPhone";
inline constexpr const char* kABPhonePagerLabel = "_$!<Pager>!$_";
inline constexpr const char* kABPhoneHomeFAXLabel = "_$!<HomeFAX>!$_";
inline constexpr const char* kABPhoneWorkFAXLabel = "_$!<WorkFAX>!$_";

struct ABLabeledValue {
  QString label;
  QString value;
  bool operator==(const ABLabeledValue&) const = default;
};

struct ABPerson {
  QMap<QString, QString> values;                     // text properties
  QMap<QString, QList<ABLabeledValue>> multiValues;  // multi-valued properties, in index order
  bool operator==(const ABPerson&) const = default;
};

class AddressBook {
 public:
  virtual ~AddressBook() = default;

  // Every person, in the store's order; none, with error() set, when the store cannot be read.
  virtual QList<ABPerson> people() = 0;
  // Adds a new person; it is kept once save() succeeds.
  virtual void addRecord(const ABPerson& person) = 0;
  // Keeps the people added since the last successful save, in one go. They stay pending when it
  // fails (so a later save() tries them again) and are dropped only once they are kept: none is
  // lost, none is added twice.
  virtual bool save() = 0;
  // Forgets the people added since the last successful save.
  virtual void discardPending() = 0;
  // Why the last people() or save() failed; each of them clears it.
  virtual std::optional<Error> error() const { return std::nullopt; }

  // The user's address book, kept once found; nullptr when there is none yet. Finding it may take
  // up to EdsAddressBook::kTimeout, during which other callers are not held up.
  static std::shared_ptr<AddressBook> sharedAddressBook();
  // Installs an address book; nullptr goes back to the system's.
  static void setShared(std::shared_ptr<AddressBook> addressBook);
};

}  // namespace kc
