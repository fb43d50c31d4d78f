// The mail application as this system has it: Mail's own folders in the Mac layout under the
// user library ({library}/Mail/V2), read when present.
//
//   accounts   the incoming accounts ("POPAccount", "IMAPAccount") of MailData/Accounts.plist, in
//              file order; an account's folder is "POP-{Username}@{Hostname}" or
//              "IMAP-{Username}@{Hostname}" (none: no mailboxes)
//   mailboxes  the ".mbox" folders directly in the account's folder, INBOX first, then by name
//   messages   the ".emlx" files below the mailbox, nested mailboxes left out, in the order of the
//              message numbers that begin their names
//
// A message file holds the message's length in bytes on its first line, the message, then a
// property list whose "date-received" counts seconds since 1970. The subject and the sender
// (the From header) have their encoded words decoded; the Date header is read as RFC 2822. A
// file that cannot be read gives a message without values.
//
// Thread safety: callable from any thread; every call reads the disk afresh.
#pragma once

#include "adapters/MailApplication.h"

namespace kc {

class MacMailFolders : public MailApplication {
 public:
  QList<std::shared_ptr<MailAccount>> accounts() override;

  // One message file.
  static MailMessage messageAtPath(const QString& path);
};

}  // namespace kc
