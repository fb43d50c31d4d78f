// The people of the user's address book as JSON-ready records, and their import.
//
// A person record holds, each only when the person has a value for it: "givenName",
// "familyName", "givenKana", "familyKana" (texts), "emails" ([{"type", "label", "address"}]) and
// "phones" ([{"type", "label", "number"}]). "label" is the address book's own label; "type" is a
// portable word for it (WORK, HOME, MOBILE, CUSTOM, FAX_HOME, FAX_WORK, and OTHER for any label
// outside the tables).
//
//   addressBookObject      every person, in the store's order; nullopt when there is no address book
//                          or it cannot be read
//   loadAddressBookObject  adds every record as a new person, except a record whose person is
//                          already there unchanged (each person there stands for one such record),
//                          so importing twice adds nobody the second time; then saves once. A
//                          value keeps the entry's "label" where that label gives the entry's type
//                          word (an OTHER e-mail its own label, a CUSTOM pager number the pager
//                          label); otherwise its label comes from the type word (unknown words give
//                          the work label). False when there is no address book or it cannot be
//                          read, the payload is not a list of records, or the save fails; a failed
//                          save leaves nobody pending, so that a second import adds each person
//                          once.
//
// Thread safety: no state of its own; runs on the caller's thread.
#pragma once

#include <QMap>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <memory>
#include <optional>

#include "AddressBook.h"

namespace kc {

class KCAddressBook {
 public:
  // Works on the shared address book unless given another.
  explicit KCAddressBook(std::shared_ptr<AddressBook> addressBook = AddressBook::sharedAddressBook());

  std::optional<QVariantList> addressBookObject() const;
  bool loadAddressBookObject(const QVariant& payload) const;

  // Record key to address-book property, and back.
  static const QMap<QString, QString>& properties();
  static const QMap<QString, QString>& reverseProperties();
  // Label to type word.
  static const QMap<QString, QString>& emailTypes();
  static const QMap<QString, QString>& phoneTypes();
  static QString emailTypeForLabel(const QString& label);
  static QString phoneTypeForLabel(const QString& label);
  // The first label (in label order) whose type word it is; the work label when none is.
  static QString labelForEmailType(const QString& type);
  static QString labelForPhoneType(const QString& type);

 private:
  std::shared_ptr<AddressBook> addressBook_;
};

}  // namespace kc
