/*
 * Keeps the process-wide address book in one holder, which is given a factory that connects to
 * Evolution Data Server and accepts a replacement through setShared().
 */
#include "AddressBook.h"

#include "EdsAddressBook.h"
#include "SystemService.h"

namespace kc {
namespace {

SystemService<AddressBook>& holder() {
  static SystemService<AddressBook> service(
      [] { return std::shared_ptr<AddressBook>(EdsAddressBook::connect()); });
  return service;
}

}  // namespace

std::shared_ptr<AddressBook> AddressBook::sharedAddressBook() { return holder().get(); }
void AddressBook::setShared(std::shared_ptr<AddressBook> addressBook) {
  holder().set(std::move(addressBook));
}

}  // namespace kc
