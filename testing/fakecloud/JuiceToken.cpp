/*
 * Packs a storage file number and a mode into an encrypted text of seven bar-separated fields, and
 * reads both back under the same key.
 */
#include "JuiceToken.h"

#include <cstdlib>
#include <vector>

#include "KcSecrets.h"
#include "Tokens.h"

namespace fakecloud {

std::string MakeJuice(const Juice& juice) {
  return EncryptToken(KC_AES_JUICE_KEY, "1|" + std::to_string(juice.storageFileNo) + "|fakestorage|" +
                                            std::to_string(juice.mode) + "|0|kestrum|4102");
}

std::optional<Juice> ReadJuice(std::string_view text) {
  const std::optional<std::string> plain = DecryptToken(KC_AES_JUICE_KEY, text);
  if (!plain) return std::nullopt;
  // Starting with one field keeps empty ones: six bars always give seven fields, as in
  // 1|42|fakestorage|1|0|kestrum|4102.
  std::vector<std::string> fields(1);
  for (char c : *plain) {
    if (c == '|')
      fields.emplace_back();
    else
      fields.back().push_back(c);
  }
  if (fields.size() != 7 || fields[1].empty()) return std::nullopt;
  return Juice{std::strtoull(fields[1].c_str(), nullptr, 10),
               static_cast<uint32_t>(std::strtoul(fields[3].c_str(), nullptr, 10))};
}

}  // namespace fakecloud
