#include "regex/RegexCache.h"

#include <QHash>
#include <algorithm>

namespace RegexKitLiteAdditions {
namespace {

size_t hashOf(const QString& text) { return qHash(text, 0); }

const UChar* charactersOf(const QString& text) { return reinterpret_cast<const UChar*>(text.constData()); }

// Whether the string's characters live in storage it shares by reference count. Raw data and
// literals do not: their characters are copied before they are kept.
bool ownsItsStorage(const QString& text) { return text.data_ptr().isMutable(); }

}  // namespace

QString RegexCache::keptCopy(const QString& text) {
  return ownsItsStorage(text) ? text : QString(text.constData(), text.size());
}

std::mutex& RegexCache::lock() {
  static std::mutex mutex;
  return mutex;
}

RegexCache& RegexCache::instance() {
  static RegexCache cache;
  return cache;
}

RegexCache::RegexCache() { std::fill(std::begin(_lru), std::end(_lru), kInitialLRU); }

RegexCache::~RegexCache() { clear(); }

int RegexCache::setIndexFor(const QString& regex, uint32_t options) {
  return int((hashOf(regex) ^ options) % kSets);
}

bool RegexCache::matches(const CachedRegex& slot, const QString& regex, size_t hash, uint32_t options) {
  return slot.icu_regex && slot.options == options && slot.hash == hash &&
         (slot.regexString.constData() == regex.constData() || slot.regexString == regex);
}

// Row w of the set's word becomes all ones, then bit (3 - w) is cleared in every row: the row of
// the least recently used slot is then the one that is all zero.
void RegexCache::touch(int slotIndex) {
  const int set = slotIndex / kSlotsPerSet;
  const int way = slotIndex % kSlotsPerSet;
  uint16_t word = _lru[set] | uint16_t(0xF << (4 * way));
  word &= uint16_t(~(0x1111 << (3 - way)));
  _lru[set] = word;
  _mostRecent = &_slots[slotIndex];
}

void RegexCache::empty(CachedRegex& slot) {
  if (slot.icu_regex) uregex_close(slot.icu_regex);
  slot = CachedRegex();
}

CachedRegex* RegexCache::lookup(const QString& regex, uint32_t options, UErrorCode* status,
                                UParseError* parseError) {
  if (_mostRecent && _mostRecent->icu_regex && _mostRecent->options == options &&
      _mostRecent->regexString.constData() == regex.constData() &&
      _mostRecent->regexString.size() == regex.size()) {
    ++_statistics.mostRecentHits;
    return _mostRecent;
  }

  const size_t hash = hashOf(regex);
  const size_t identity = reinterpret_cast<uintptr_t>(regex.constData());
  const int lookAsideIndex = int(((options >> 4) + (identity >> 4) + options) % kLookAsideSize);
  const int remembered = _lookAside[lookAsideIndex];
  if (matches(_slots[remembered], regex, hash, options)) {
    ++_statistics.lookAsideHits;
    touch(remembered);
    return &_slots[remembered];
  }

  const int set = int((hash ^ options) % kSets);
  for (int way = 0; way < kSlotsPerSet; ++way) {
    const int slotIndex = set * kSlotsPerSet + way;
    if (matches(_slots[slotIndex], regex, hash, options)) {
      ++_statistics.setHits;
      touch(slotIndex);
      _lookAside[lookAsideIndex] = uint8_t(slotIndex);
      return &_slots[slotIndex];
    }
  }

  ++_statistics.misses;
  int victim = kSlotsPerSet - 1;
  while (victim > 0 && ((_lru[set] >> (4 * victim)) & 0xF) != 0) --victim;
  const int slotIndex = set * kSlotsPerSet + victim;
  CachedRegex& slot = _slots[slotIndex];
  if (_mostRecent == &slot) _mostRecent = nullptr;
  empty(slot);

  // Sharing the characters keeps them as they are; storage the string does not own is copied.
  slot.regexString = keptCopy(regex);
  slot.hash = hash;
  slot.options = options;
  slot.icu_regex = uregex_open(charactersOf(slot.regexString), int32_t(slot.regexString.size()), options,
                               parseError, status);
  if (U_FAILURE(*status)) {
    empty(slot);
    return nullptr;
  }
  slot.captureCount = uregex_groupCount(slot.icu_regex, status);
  touch(slotIndex);
  _lookAside[lookAsideIndex] = uint8_t(slotIndex);
  return &slot;
}

void RegexCache::setTo(CachedRegex& slot, const QString& subject, qsizetype location, qsizetype length,
                       UErrorCode* status) {
  // Sharing the subject's characters keeps them from changing while the slot holds them, so
  // the same storage means the same text.
  const bool sameSubject = ownsItsStorage(subject) && slot.setToString.constData() == subject.constData() &&
                           slot.setToString.size() == subject.size();
  if (!sameSubject) {
    slot.setToString = keptCopy(subject);
    slot.setToLocation = -1;
  }
  if (slot.setToLocation == location && slot.setToLength == length) return;
  uregex_setText(slot.icu_regex, charactersOf(slot.setToString) + location, int32_t(length), status);
  slot.setToLocation = U_SUCCESS(*status) ? location : -1;
  slot.setToLength = length;
}

void RegexCache::clear() {
  for (CachedRegex& slot : _slots) empty(slot);
  std::fill(std::begin(_lru), std::end(_lru), kInitialLRU);
  std::fill(std::begin(_lookAside), std::end(_lookAside), uint8_t(0));
  _mostRecent = nullptr;
}

void RegexCache::forget(const QString& subject) {
  for (CachedRegex& slot : _slots) {
    if (slot.setToString.isNull() || slot.setToString.constData() != subject.constData()) continue;
    // ICU keeps a pointer to the text: give it an empty one before the characters go.
    UErrorCode status = U_ZERO_ERROR;
    static const UChar nothing = 0;
    if (slot.icu_regex) uregex_setText(slot.icu_regex, &nothing, 0, &status);
    slot.setToString = QString();
    slot.setToLocation = -1;
  }
}

bool RegexCache::isCached(const QString& regex, uint32_t options) {
  std::lock_guard guard(lock());
  const size_t hash = hashOf(regex);
  return std::any_of(std::begin(instance()._slots), std::end(instance()._slots),
                     [&](const CachedRegex& slot) { return matches(slot, regex, hash, options); });
}

RegexCache::Statistics RegexCache::statistics() {
  std::lock_guard guard(lock());
  return instance()._statistics;
}

}  // namespace RegexKitLiteAdditions
