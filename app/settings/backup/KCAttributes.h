// The four flags of a settings item (export, import, backup, restore) that travel inside its
// folder name as four lower-case hexadecimal characters, such as "1100" or "0011".
//
// Thread safety: an immutable value.
#pragma once

#include <QString>
#include <optional>

namespace kc {

class KCAttributes {
 public:
  KCAttributes(int exportFlag, int importFlag, int backupFlag, int restoreFlag);

  // All four flags 0.
  static const KCAttributes& emptyAttributes();
  // Parses the text form: exactly four hexadecimal characters; each digit gives its value and a
  // letter a to f gives 0 (as the folder names written so far read back). Nullopt otherwise.
  static std::optional<KCAttributes> attributesWithString(const QString& text);

  int exportFlag() const { return exportFlag_; }
  int importFlag() const { return importFlag_; }
  int backupFlag() const { return backupFlag_; }
  int restoreFlag() const { return restoreFlag_; }

  // The text form ("%x%x%x%x").
  QString description() const;

  bool operator==(const KCAttributes&) const = default;

 private:
  int exportFlag_;
  int importFlag_;
  int backupFlag_;
  int restoreFlag_;
};

KCAttributes CreateKCAttributes(int exportFlag, int importFlag, int backupFlag, int restoreFlag);

}  // namespace kc
