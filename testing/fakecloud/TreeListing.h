// What the account holds, as a text a script compares with a local folder: one line per entry
// below the root, in path order, "<path>/" for a folder and "<path>\t<size>\t<sha256>" for a file,
// the size and the digest (lower-case hexadecimal) those of the plaintext of its stored bytes; when
// they are not a whole ciphertext under the account's key, the stored size and "undecryptable".
// The recycle bin is not listed.
//
// Thread safety: goes through the model's own lock; callable beside the servers.
#pragma once

#include <string>

#include "AccountModel.h"

namespace fakecloud {

std::string TreeListing(const AccountModel& model, const std::string& secretKeyHex);

}  // namespace fakecloud
