/*
 * Decodes the token first, because its text and code are what the expected signature is computed
 * from; a bad token is therefore reported before a bad signature.
 */
#include "SignedRequest.h"

#include <cctype>
#include <optional>
#include <string>

#include "Tokens.h"

namespace fakecloud {

int CheckSignedRequest(const WireReader& request, uint32_t accountCode, std::string_view fields,
                       std::string_view data) {
  const std::string snackText = request.Text(16, 160);
  const std::optional<Snack> snack = DecodeSnack(snackText);
  if (!snack || snack->code != accountCode) return kBadSnack;
  const std::string expected = SignatureOf(snackText, snack->code, fields, data);
  const std::string given = request.Text(176, 40);
  // Equal lengths keep the index below inside both texts. Only the given text is lowered, as
  // SignatureOf already yields lower case.
  if (given.size() != expected.size()) return kBadSignature;
  for (std::size_t i = 0; i < given.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(given[i])) != expected[i]) return kBadSignature;
  return 0;
}

}  // namespace fakecloud
