// Decoding of the header texts that Thunderbird's summary files keep raw: the encoded words of
// RFC 2047 in the two charsets this system handles (ISO-2022-JP and UTF-8) and quoted-printable
// escapes. What cannot be decoded stays as it is; these functions never fail.
//
// Encoded words are recognised leniently, as the summaries hold them: "=?charset?B?text?=" with
// the charset ISO-<digits>-JP or UTF-8 in any case, the letter B or Q (a missing letter means B)
// and the encoded text made of word characters, "+", "/" and "="; the leading "=" and the
// trailing "=" may be missing. ISO-<digits>-JP other than ISO-2022-JP is left alone.
//
// Following RFC 2047, white space (folding line breaks included) between two adjacent words
// that both decode is dropped, white space anywhere else is kept, and "_" in a Q word is a
// space. Once a word has decoded, the line breaks of the header's folding are removed.
//
// Thread safety: stateless; callable from any thread.
#pragma once

#include <QString>
#include <QVariantMap>

#include "adapters/TextEncoding.h"

namespace kc::KCThunderbirdDecoding {

QString mimeDecode(const QString& text);
// Each run of adjacent "=XX" escapes is read as bytes in the encoding and replaced, in place,
// by the text they spell; a run whose bytes are not valid stays as it was. Everything else
// (soft line breaks, underscores) is left alone.
QString quotedPrintableDecodeWithEncoding(const QString& text, TextEncoding encoding);
// Replaces a text value under the key by its mimeDecode; any other value is left alone.
void mimeDecodeForKey(QVariantMap& dictionary, const QString& key);

}  // namespace kc::KCThunderbirdDecoding
