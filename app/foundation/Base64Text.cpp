/*
 * Encodes with Qt's own base64 and decodes with a lenient loop: alphabetValue turns a byte into
 * six bits or -1, base64DataFromString gathers four such values, and appendGroup packs them into
 * bytes.
 */
#include "Base64Text.h"

namespace kc {
namespace {

int alphabetValue(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Joins four six-bit values into 24 bits and appends the first byteCount bytes, 1 to 3. For Zm9v
// the values 25, 38, 61 and 47 give 102, 111 and 111, the text foo.
void appendGroup(QByteArray& out, const int (&values)[4], int byteCount) {
  const unsigned char bytes[3] = {
      static_cast<unsigned char>((values[0] << 2) | ((values[1] & 0x30) >> 4)),
      static_cast<unsigned char>(((values[1] & 0x0F) << 4) | ((values[2] & 0x3C) >> 2)),
      static_cast<unsigned char>(((values[2] & 0x03) << 6) | values[3]),
  };
  out.append(reinterpret_cast<const char*>(bytes), byteCount);
}

}  // namespace

QString Base64::base64StringFromData(const QByteArray& data) { return QString::fromLatin1(data.toBase64()); }

QByteArray Base64::base64DataFromString(const QString& text) {
  QByteArray out;
  int group[4] = {0, 0, 0, 0};
  int filled = 0;
  for (const char c : text.toUtf8()) {
    if (c == '=') {
      // Values still missing from the group count as zero.
      for (int i = filled; i < 4; ++i) group[i] = 0;
      if (filled == 1 || filled == 2)
        appendGroup(out, group, 1);
      else if (filled == 3)
        appendGroup(out, group, 2);
      return out;
    }
    const int value = alphabetValue(c);
    if (value < 0) continue;
    group[filled++] = value;
    if (filled == 4) {
      appendGroup(out, group, 3);
      // The old values stay in group; the "=" branch zeroes those from filled onwards before it
      // packs them.
      filled = 0;
    }
  }
  return out;
}

}  // namespace kc
