// Small text helpers of the settings module, for the quoted values of preference files.
//
// Thread safety: stateless; callable from any thread.
#pragma once

#include <QString>

namespace kc::KCExtensions {

// True exactly for the empty text; a null QString stands for no text at all and gives false.
bool isEmptyString(const QString& text);
// The text with one double quote added at each end.
QString quote(const QString& text);
// Removes one leading and one trailing double quote when the text has both; a lone double quote
// and any other text come back unchanged.
QString dequote(const QString& text);

}  // namespace kc::KCExtensions
