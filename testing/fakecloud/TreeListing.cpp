#include "TreeListing.h"

#include <openssl/evp.h>

#include <algorithm>
#include <map>

#include "FileEncryption.h"
#include "Utf.h"

namespace fakecloud {
namespace {

std::string Sha256Hex(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1) return "?";
  static const char kHex[] = "0123456789abcdef";
  std::string text;
  for (unsigned int i = 0; i < length; ++i) {
    text += kHex[digest[i] >> 4];
    text += kHex[digest[i] & 15];
  }
  return text;
}

void ListFolder(const AccountModel& model, const std::string& secretKeyHex, uint64_t folderNo,
                const std::string& prefix, std::map<std::string, std::string>& lines) {
  for (const Entry& entry : model.Children(folderNo)) {
    const std::string path = prefix + "/" + ToUtf8(entry.name);
    if (entry.IsFolder()) {
      lines[path] = path + "/";
      ListFolder(model, secretKeyHex, entry.fileNo, path, lines);
      continue;
    }
    const std::optional<std::string> plain =
        DecryptCloudFile(secretKeyHex, model.StoredBytes(entry.storageFileNo));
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
