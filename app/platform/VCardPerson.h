// A person of the address book (AddressBook.h) as a vCard contact of Evolution Data Server, and
// back:
//
//   First, Last                  N (given and family names); FN is made from them
//   FirstPhonetic, LastPhonetic  X-PHONETIC-FIRST-NAME, X-PHONETIC-LAST-NAME
//   Email                        EMAIL, in order; the label is its TYPE
//   Phone                        TEL, in order; the label is its TYPE
//
// TYPE of the labels: e-mail WORK, HOME; phones WORK,VOICE  HOME,VOICE  CELL  PREF (main)  IPHONE
// PAGER  HOME,FAX  WORK,FAX. Reading ignores VOICE, INTERNET and the case of the words; any other
// TYPE becomes a label of its own words ("CAR", "OTHER"), and such a label is written back as
// those words. A value without TYPE has the empty label.
//
// Thread safety: stateless.
#pragma once

#include "AddressBook.h"

extern "C" {
typedef struct _EContact EContact;
}

namespace kc::VCardPerson {

ABPerson personFromContact(EContact* contact);
// A new contact (the caller owns the reference).
EContact* contactFromPerson(const ABPerson& person);

}  // namespace kc::VCardPerson
