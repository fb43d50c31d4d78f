#include "adapters/KCFirefoxURLHash.h"

namespace kc {
namespace {

constexpr quint32 kGoldenRatio = 0x9E3779B9U;
constexpr qsizetype kMaxLengthHashed = 1500;
constexpr qsizetype kSchemeSearchLength = 50;

quint32 hashBytes(const QByteArray& bytes) {
  quint32 hash = 0;
  for (const char c : bytes)
    hash = kGoldenRatio * (((hash << 5) | (hash >> 27)) ^ static_cast<unsigned char>(c));
  return hash;
}

}  // namespace

quint64 firefoxURLHash(const QByteArray& url) {
  const quint64 hash = hashBytes(url.left(kMaxLengthHashed));
  const qsizetype colon = url.left(kSchemeSearchLength).indexOf(':');
  if (colon < 0) return hash;
  return (quint64(hashBytes(url.left(colon)) & 0xFFFFU) << 32) + hash;
}

}  // namespace kc
