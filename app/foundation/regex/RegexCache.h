// The process-wide cache of compiled regular expressions: 13 sets of 4 slots, each set with its
// own least-recently-used order, a pointer to the slot used last and a 64-entry look-aside table
// of slot numbers. A slot also remembers the subject its expression was last set to, so that the
// same expression applied again to the same string is neither compiled nor given its text again.
//
// Everything here is guarded by the one process-wide lock(): hold it around every call (the
// inspection functions for tests take it themselves).
#pragma once

#include <unicode/uregex.h>

#include <QString>
#include <cstdint>
#include <mutex>

namespace RegexKitLiteAdditions {

struct CachedRegex {
  QString regexString;  // null when the slot is empty
  size_t hash = 0;
  uint32_t options = 0;
  URegularExpression* icu_regex = nullptr;
  int captureCount = -1;
  // The subject the expression is set to (sharing its characters) and the part handed to ICU.
  QString setToString;
  qsizetype setToLocation = -1;
  qsizetype setToLength = 0;
};

class RegexCache {
 public:
  static constexpr int kSets = 13;
  static constexpr int kSlotsPerSet = 4;
  static constexpr int kLookAsideSize = 64;
  static constexpr uint16_t kInitialLRU = 0x0137;

  struct Statistics {
    long mostRecentHits = 0;
    long lookAsideHits = 0;
    long setHits = 0;
    long misses = 0;
  };

  static std::mutex& lock();
  static RegexCache& instance();

  // The compiled slot for the expression, compiling it into its set's least recently used slot
  // on a miss. Null with *status (and *parseError) set when it does not compile.
  CachedRegex* lookup(const QString& regex, uint32_t options, UErrorCode* status, UParseError* parseError);
  // Hands the characters of subject[location, location + length) to the slot's expression,
  // unless that is what it already has.
  void setTo(CachedRegex& slot, const QString& subject, qsizetype location, qsizetype length,
             UErrorCode* status);
  // Empties every slot.
  void clear();
  // Lets go of every slot's hold on the subject's characters.
  void forget(const QString& subject);

  // A copy that keeps the string's characters as they are now: shared when the string owns its
  // storage, else copied.
  static QString keptCopy(const QString& text);

  // For tests.
  static int setIndexFor(const QString& regex, uint32_t options);
  static bool isCached(const QString& regex, uint32_t options);
  static Statistics statistics();

 private:
  RegexCache();
  ~RegexCache();
  void touch(int slotIndex);
  static bool matches(const CachedRegex& slot, const QString& regex, size_t hash, uint32_t options);
  static void empty(CachedRegex& slot);

  CachedRegex _slots[kSets * kSlotsPerSet];
  uint16_t _lru[kSets];
  uint8_t _lookAside[kLookAsideSize] = {};
  CachedRegex* _mostRecent = nullptr;
  Statistics _statistics;
};

}  // namespace RegexKitLiteAdditions
