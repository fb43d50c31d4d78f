/*
 * Walks the account's folders depth first and collects one line per entry in a map keyed by path,
 * so the order of the walk does not matter and the text comes out sorted.
 */
#include "TreeListing.h"

#include <algorithm>
#include <map>

#include "FileEncryption.h"
#include "Sha256.h"
#include "Utf.h"

namespace fakecloud {
namespace {

void ListFolder(const AccountModel& model, const std::string& secretKeyHex, uint64_t folderNo,
                const std::string& prefix, std::map<std::string, std::string>& lines) {
  for (const Entry& entry : model.Children(folderNo)) {
    const std::string path = prefix + "/" + ToUtf8(entry.name);
    if (entry.IsFolder()) {
      // The key has no trailing slash, so "/a" sorts before "/a-b"; keyed as "/a/" it would come
      // after, since '-' is below '/'.
      lines[path] = path + "/";
      ListFolder(model, secretKeyHex, entry.fileNo, path, lines);
      continue;
    }
    const std::optional<std::string> plain =
        DecryptCloudFile(secretKeyHex, model.StoredBytes(entry.storageFileNo));
    // An empty plaintext still counts as decrypted and prints size 0.
    lines[path] = path + "\t" +
                  (plain ? std::to_string(plain->size()) + "\t" + Sha256Hex(*plain)
                         : std::to_string(entry.size) + "\tundecryptable");
  }
}

}  // namespace

std::string TreeListing(const AccountModel& model, const std::string& secretKeyHex) {
  std::map<std::string, std::string> lines;
  ListFolder(model, secretKeyHex, model.RootFolder(), "", lines);
  std::string text;
  for (const auto& [path, line] : lines) text += line + "\n";
  return text;
}

}  // namespace fakecloud
