/*
 * Runs ICU regular expressions over QStrings to search, capture, split, replace and enumerate. The
 * public functions pack their arguments into a Call, and withRegex checks it, takes the cache
 * lock, sets the compiled expression to the range and runs a small piece of work on it. The block
 * forms only clone the expression under the lock and call the user's block after its release. ICU
 * failures go to the caller's kc::Error when there is one and are thrown otherwise, while bad
 * arguments are thrown in both cases. Ranges handed out count from the start of the whole subject,
 * not of the searched range.
 */
#include "regex/RegexKitLiteAdditions.h"

#include <unicode/utypes.h>

#include <optional>

#include "regex/RegexCache.h"

namespace RegexKitLiteAdditions {
namespace {

// ICU takes lengths and positions as int32_t, so strings of this size or more are refused before
// any narrowing cast.
constexpr qsizetype kIntMax = 2147483647;
// Goes into the kc::Error; the two names below go into exceptions about bad arguments.
const QString kErrorDomain = QStringLiteral("RKLICURegexErrorDomain");
const QString kInvalidArgument = QStringLiteral("NSInvalidArgumentException");
const QString kRangeException = QStringLiteral("NSRangeException");

// Only builds the exception. Code that runs under the lock hands it back through Outcome instead
// of throwing. Both parts are filled in by one arg() call, so a percent sign inside the message is
// not taken for a placeholder.
RegexException argumentError(const QString& name, const char* function, const QString& message) {
  return RegexException(name,
                        QStringLiteral("*** -[QString %1]: %2").arg(QString::fromUtf8(function), message));
}

// What one call is about.
struct Call {
  // Name of the public function, used in the texts of argument errors.
  const char* function;
  // The strings are held by reference, so a Call must not outlive the arguments it was built from.
  const QString& subject;
  const QString& regex;
  RKLRegexOptions options;
  // The length may be NotFound, meaning up to the end, until checkArguments has put the real
  // length here. Code that needs the length must read it after withRegex has started.
  Range range;
  // Null means that ICU failures are thrown.
  kc::Error* error;
  // Set by the template replacements only, so that icuFailure can add the template to the details.
  const QString* replacement = nullptr;
};

// Argument checks, made before the lock is taken. Resolves the range to the subject.
void checkArguments(Call& call) {
  // Only a null string is refused here; an empty one that is not null goes on to ICU.
  if (call.regex.isNull())
    throw argumentError(kInvalidArgument, call.function,
                        QStringLiteral("The regular expression argument is NULL."));
  if (call.regex.size() >= kIntMax)
    throw RegexException(kRangeException, QStringLiteral("Regex string length exceeds INT_MAX"));
  if (call.subject.size() >= kIntMax)
    throw argumentError(kRangeException, call.function, QStringLiteral("String length exceeds INT_MAX."));
  const qsizetype size = call.subject.size();
  Range& range = call.range;
  // The location is checked first, so size - location cannot go negative, and comparing by
  // subtraction avoids the overflow that location + length could have. With a subject of 10 and
  // location 4, a length of 6 passes and 7 is refused. A location equal to the size is valid and
  // leaves an empty range.
  if (range.location < 0 || range.location > size || range.length < 0 ||
      (range.length != NotFound && range.length > size - range.location))
    throw argumentError(kRangeException, call.function, QStringLiteral("Range or index out of bounds."));
  // With a subject of 10 and location 4, NotFound becomes 6.
  if (range.length == NotFound) range.length = size - range.location;
}

// Runs before withRegex, so a null template is reported ahead of a null expression. The bound on
// twice the template's size also keeps the int32_t product in replaceAll from overflowing.
void checkReplacement(const Call& call, const QString& replacement) {
  if (replacement.isNull())
    throw argumentError(kInvalidArgument, call.function,
                        QStringLiteral("The replacement string argument is NULL."));
  if (replacement.size() >= kIntMax || call.subject.size() / 2 + replacement.size() * 2 >= kIntMax)
    throw argumentError(kRangeException, call.function,
                        QStringLiteral("Replacement string length exceeds INT_MAX."));
}

// An ICU failure: left in *call.error when the caller gave one, else the exception to throw.
std::optional<RegexException> icuFailure(const Call& call, UErrorCode status, const UParseError* parseError) {
  const QString errorName = QString::fromUtf8(u_errorName(status));
  QVariantMap userInfo{
      {"RKLICURegexRegex", call.regex},
      {"RKLICURegexRegexOptions", call.options},
      {"RKLICURegexErrorCode", int(status)},
      {"RKLICURegexErrorName", errorName},
      {"RKLICURegexSubjectString", call.subject},
      {"RKLICURegexSubjectRange", QVariantList{call.range.location, call.range.length}},
  };
  // Copied into the map, since the exception may travel further than the caller's template lives.
  if (call.replacement) userInfo.insert("RKLICURegexReplacementString", *call.replacement);
  QString failureReason = QStringLiteral("The error %1 occurred.").arg(errorName);
  // withRegex presets the offset to -1, so a position is reported only if ICU filled one in.
  if (parseError && parseError->offset >= 0) {
    const QString pre = QString::fromUtf16(parseError->preContext);
    const QString post = QString::fromUtf16(parseError->postContext);
    userInfo.insert("RKLICURegexLine", parseError->line);
    userInfo.insert("RKLICURegexOffset", parseError->offset);
    userInfo.insert("RKLICURegexPreContext", pre);
    userInfo.insert("RKLICURegexPostContext", post);
    // The two context strings are inserted by a single arg() call. They hold pieces of the user's
    // expression, and a "%5" in the first would otherwise be replaced by the second.
    failureReason = QStringLiteral("The error %1 occurred at line %2, column %3: %4<<HERE>>%5")
                        .arg(errorName)
                        .arg(parseError->line)
                        .arg(parseError->offset)
                        .arg(pre, post);
  }
  const QString description = parseError
                                  ? QStringLiteral("There was an error compiling the regular expression.")
                                  : QStringLiteral("The ICU library returned an unexpected error.");
  userInfo.insert("NSLocalizedFailureReason", failureReason);
  userInfo.insert("NSLocalizedDescription", description);
  // The caller's error carries only the domain, the code and the general description; the detailed
  // map goes with the exception alone.
  if (call.error) {
    *call.error = kc::Error{kErrorDomain, int(status), description};
    return std::nullopt;
  }
  return RegexException(
      QStringLiteral("RKLICURegexException"),
      QString::asprintf("ICU regular expression error #%d, %s.", int(status), u_errorName(status)), userInfo);
}

// The outcome of the work done on a compiled expression.
struct Outcome {
  // An ICU failure set here respects call.error: it is stored there or thrown.
  UErrorCode status = U_ZERO_ERROR;
  // An argument error found while the lock is held. It is thrown even when the caller gave an
  // error object, and it wins over status.
  std::optional<RegexException> exception;
};

// Runs `work(slot, outcome)` under the cache lock with the compiled expression set to the
// call's range, then throws what needs throwing once the lock is released. False when the
// call failed (its error is then in *call.error).
template <typename Work>
bool withRegex(Call& call, Work&& work) {
  // Throws before the lock is taken, and resolves call.range, which the work and the callers read
  // afterwards.
  checkArguments(call);
  // Carries the exception out of the locked block, so the throw happens with the lock already
  // free.
  std::optional<RegexException> pending;
  bool succeeded = false;
  {
    // Held for lookup, setTo and work together, because the slot belongs to the shared cache and
    // holds the text and match position of the current call. Work must not keep the slot after it
    // returns.
    std::lock_guard lock(RegexCache::lock());
    RegexCache& cache = RegexCache::instance();
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError{};
    // Marks the position as not set; see icuFailure.
    parseError.offset = -1;
    CachedRegex* slot = cache.lookup(call.regex, call.options, &status, &parseError);
    // No slot means the expression could not be compiled, so the parse error goes along.
    if (!slot) {
      pending = icuFailure(call, status, &parseError);
    } else {
      Outcome outcome;
      cache.setTo(*slot, call.subject, call.range.location, call.range.length, &outcome.status);
      // Work is skipped if the text could not be set; the failed status is then handled below.
      if (U_SUCCESS(outcome.status)) work(*slot, outcome);
      // If icuFailure stored the error with the caller, pending stays empty and succeeded stays
      // false, so the function returns false instead of throwing.
      if (outcome.exception)
        pending = std::move(outcome.exception);
      else if (U_FAILURE(outcome.status))
        pending = icuFailure(call, outcome.status, nullptr);
      else
        succeeded = true;
    }
  }
  // With a null call.error each failure ends here, so callers see false only when they supplied an
  // error object.
  if (pending) throw *pending;
  return succeeded;
}

// Needs the compiled expression, as the number of groups is known only then. Capture 0 is the
// whole match, so an expression with two groups accepts 0, 1 and 2.
std::optional<RegexException> checkCapture(const Call& call, const CachedRegex& slot, qsizetype capture) {
  if (capture >= 0 && capture <= slot.captureCount) return std::nullopt;
  return argumentError(kInvalidArgument, call.function, QStringLiteral("The capture argument is not valid."));
}

// The ranges of the whole match and of each capture, in the subject's coordinates; a capture
// that took no part has location NotFound.
QList<Range> matchRanges(URegularExpression* regex, int captureCount, qsizetype offset, UErrorCode* status) {
  // Has captureCount + 1 entries, with the whole match at index 0, so a capture number that passed
  // checkCapture is a valid index.
  QList<Range> ranges;
  ranges.reserve(captureCount + 1);
  for (int group = 0; group <= captureCount; ++group) {
    // Once status holds a failure, further ICU calls do nothing, so it is enough that callers look
    // at it after the loop.
    const int32_t start = uregex_start(regex, group, status);
    const int32_t end = uregex_end(regex, group, status);
    // ICU gives -1 for a group that took no part. Other positions count from the start of the
    // searched range: with offset 5, a group from 2 to 4 becomes location 7, length 2.
    ranges.append(start < 0 ? Range{NotFound, 0} : Range{offset + start, qsizetype(end - start)});
  }
  return ranges;
}

// A capture that took no part gives a non-null string, just like one that matched nothing. A null
// QString is thereby left free to mean no match or failure in stringByMatching.
QString textOf(const QString& subject, Range range) {
  if (range.location == NotFound || range.length == 0) return QStringLiteral("");
  return subject.mid(range.location, range.length);
}

// Keeps one entry for each range, so list indexes stay equal to capture numbers.
QStringList textsOf(const QString& subject, const QList<Range>& ranges) {
  QStringList texts;
  texts.reserve(ranges.size());
  for (const Range& range : ranges) texts.append(textOf(subject, range));
  return texts;
}

// Calls `onMatch(ranges)` for every match in the set-to range until it returns false.
template <typename OnMatch>
void scan(URegularExpression* regex, int captureCount, qsizetype offset, UErrorCode* status,
          OnMatch&& onMatch) {
  // Starts at the beginning of the set text whatever an earlier search left behind. After an empty
  // match uregex_findNext moves on by itself, so the loop ends. A failure simply stops the loop,
  // and the caller must check *status to tell it from having no more matches.
  for (bool found = uregex_find(regex, 0, status); found && U_SUCCESS(*status);
       found = uregex_findNext(regex, status)) {
    const QList<Range> ranges = matchRanges(regex, captureCount, offset, status);
    if (U_FAILURE(*status) || !onMatch(ranges)) return;
  }
}

// The ranges of the first match, or nothing.
std::optional<QList<Range>> firstMatch(CachedRegex& slot, qsizetype offset, UErrorCode* status) {
  // Both no match and a failure give nothing here; withRegex tells them apart by the status.
  if (!uregex_find(slot.icu_regex, 0, status) || U_FAILURE(*status)) return std::nullopt;
  return matchRanges(slot.icu_regex, slot.captureCount, offset, status);
}

// Replaces every match of the set-to range with the template: the new text of the range.
QString replaceAll(URegularExpression* regex, const QString& replacement, qsizetype subjectLength,
                   qsizetype* count, UErrorCode* status) {
  // QChar and UChar are both 16-bit UTF-16 units, so the buffer can be passed without conversion.
  const UChar* replacementText = reinterpret_cast<const UChar*>(replacement.constData());
  const int32_t replacementLength = int32_t(replacement.size());
  QString output;
  // A first guess meant to suit most replacements: a template of 4 and a range of 10 give 8 + 15 +
  // 16 = 39 units. The sum is done in qsizetype and capped before it is narrowed to int32_t.
  int32_t capacity =
      int32_t(qMin<qsizetype>(replacementLength * 2 + subjectLength * 3 / 2 + 16, kIntMax - 1));
  // The first pass uses the guess and also measures the result; a second pass runs only if the
  // guess was too small.
  for (int attempt = 0; attempt < 2; ++attempt) {
    output.resize(capacity);
    // Taken anew after each resize, which may move the buffer. ICU advances dest and lowers
    // remaining as it writes.
    UChar* dest = reinterpret_cast<UChar*>(output.data());
    int32_t remaining = capacity;
    // Kept apart from *status: uregex_findNext does nothing once its status is a failure, so a
    // full buffer recorded there would end the search before the needed length is known.
    UErrorCode appendStatus = U_ZERO_ERROR;
    int32_t needed = 0;
    *count = 0;
    // Takes both the search and ICU's append position back to the start, which the second pass
    // depends on.
    uregex_reset(regex, 0, status);
    for (bool found = uregex_findNext(regex, status); found && U_SUCCESS(*status);
         found = uregex_findNext(regex, status)) {
      // Copies the text since the previous match and then the expanded template. When the buffer
      // is full it still returns the length it would have written, so needed goes on adding up.
      needed += uregex_appendReplacement(regex, replacementText, replacementLength, &dest, &remaining,
                                         &appendStatus);
      ++*count;
      // An overflow is expected and counting continues; other errors, such as a bad group
      // reference in the template, end the pass.
      if (U_FAILURE(appendStatus) && appendStatus != U_BUFFER_OVERFLOW_ERROR) break;
    }
    // Adds the text after the last match, or the whole range if nothing matched.
    needed += uregex_appendTail(regex, &dest, &remaining, &appendStatus);
    if (U_FAILURE(*status)) return QString();
    if (appendStatus != U_BUFFER_OVERFLOW_ERROR) {
      if (U_FAILURE(appendStatus)) {
        *status = appendStatus;
        return QString();
      }
      // Cuts the unused rest of the buffer, which was sized by estimate.
      output.resize(needed);
      return output;
    }
    // ICU said how much room the whole result needs: do it once more with that.
    capacity = needed + 1;
  }
  *status = U_INTERNAL_PROGRAM_ERROR;
  // Reached only if the second pass overflowed as well.
  return QString();
}

// Range must already be resolved and valid. Replacing location 2, length 3 of "abcdef" with "X"
// gives "abXf".
QString withRangeReplaced(const QString& subject, Range range, const QString& text) {
  return subject.left(range.location) + text + subject.mid(range.location + range.length);
}

// Replaces with the template; the whole new string and the count.
std::pair<QString, qsizetype> replaceWithTemplate(Call& call, const QString& replacement) {
  // The pointer is used only while this call runs, so the caller's string outlives it.
  call.replacement = &replacement;
  checkReplacement(call, replacement);
  QString result;
  qsizetype count = 0;
  const bool ok = withRegex(call, [&](CachedRegex& slot, Outcome& outcome) {
    // The length is already resolved here, since withRegex checks the arguments before it runs the
    // work.
    const QString replaced =
        replaceAll(slot.icu_regex, replacement, call.range.length, &count, &outcome.status);
    // The new text covers only the searched range, so the parts of the subject before and after it
    // are put back.
    if (U_SUCCESS(outcome.status) && count > 0)
      result = withRangeReplaced(call.subject, call.range, replaced);
  });
  // A null string marks the failure; the count is reset because replaceAll may have counted
  // matches before it failed.
  if (!ok) return {QString(), 0};
  if (count == 0) result = call.subject;
  // Turns a null result, such as from a null subject without matches, into a non-null one, so null
  // keeps meaning failure.
  return {result.isNull() ? QStringLiteral("") : result, count};
}

// Run before the scan, so a bad key or capture is reported even when nothing matches, and
// dictionaryOf can index the ranges without a check. Messages count keys from 1.
std::optional<RegexException> checkKeysAndCaptures(const Call& call, const KeysAndCaptures& keysAndCaptures,
                                                   int captureCount) {
  const qsizetype count = keysAndCaptures.size();
  for (qsizetype i = 0; i < count; ++i) {
    const auto& [key, capture] = keysAndCaptures[i];
    if (key.isNull())
      return argumentError(kInvalidArgument, call.function,
                           QStringLiteral("The capture key (key %1 of %2) is NULL.").arg(i + 1).arg(count));
    // The key is filled in last, so percent signs in it cannot be taken for placeholders.
    if (capture < 0 || capture > captureCount)
      return argumentError(
          kInvalidArgument, call.function,
          QStringLiteral("The capture argument %1 (capture %2 of %3) for key '%4' is not valid.")
              .arg(capture)
              .arg(i + 1)
              .arg(count)
              .arg(key));
  }
  return std::nullopt;
}

CaptureDictionary dictionaryOf(const QString& subject, const QList<Range>& ranges,
                               const KeysAndCaptures& keysAndCaptures) {
  CaptureDictionary dictionary;
  // Captures that took no part still get their key, with the non-null string from textOf.
  for (const auto& [key, capture] : keysAndCaptures) dictionary.insert(key, textOf(subject, ranges[capture]));
  return dictionary;
}

QList<CaptureDictionary> dictionaries(Call& call, const KeysAndCaptures& keysAndCaptures, bool firstOnly) {
  QList<CaptureDictionary> result;
  const bool ok = withRegex(call, [&](CachedRegex& slot, Outcome& outcome) {
    outcome.exception = checkKeysAndCaptures(call, keysAndCaptures, slot.captureCount);
    if (outcome.exception) return;
    scan(slot.icu_regex, slot.captureCount, call.range.location, &outcome.status,
         [&](const QList<Range>& ranges) {
           result.append(dictionaryOf(call.subject, ranges, keysAndCaptures));
           // Returning false ends the scan after the first match.
           return !firstOnly;
         });
  });
  // A scan can fail after some matches; those dictionaries are dropped rather than returned as if
  // complete.
  return ok ? result : QList<CaptureDictionary>();
}

// A compiled expression of the caller's own, closed when it goes.
class ClonedRegex {
 public:
  explicit ClonedRegex(URegularExpression* regex) : _regex(regex) {}
  // Also runs when the user's block throws, so the clone is not leaked.
  ~ClonedRegex() {
    if (_regex) uregex_close(_regex);
  }
  // A copy would close the same ICU handle twice.
  ClonedRegex(const ClonedRegex&) = delete;
  ClonedRegex& operator=(const ClonedRegex&) = delete;
  URegularExpression* get() const { return _regex; }

 private:
  URegularExpression* _regex;
};

// Block forms: calls `onMatch(subject, ranges, stop)` for every match until it sets *stop,
// outside the lock, on a clone of the compiled expression and a copy of the subject.
template <typename OnMatch>
bool enumerate(Call& call, RKLRegexEnumerationOptions enumerationOptions, OnMatch&& onMatch) {
  // Refuses bits other than the one known option, before the expression and range are looked at.
  if (enumerationOptions & ~RKLRegexEnumerationCapturedStringsNotRequired)
    throw argumentError(kInvalidArgument, call.function,
                        QStringLiteral("The RKLRegexEnumerationOptions argument is not valid."));
  URegularExpression* clone = nullptr;
  int captureCount = 0;
  if (!withRegex(call, [&](CachedRegex& slot, Outcome& outcome) {
        // Cloning is all that happens under the lock. The user's block may take long or call these
        // functions again, and the cached slot may meanwhile be set to another text.
        clone = uregex_clone(slot.icu_regex, &outcome.status);
        captureCount = slot.captureCount;
      }))
    return false;
  ClonedRegex regex(clone);
  // uregex_setText keeps a pointer and does not copy the text, so this string must live unchanged
  // until the scan is over, whatever the block does to the caller's string.
  const QString subject = RegexCache::keptCopy(call.subject);
  UErrorCode status = U_ZERO_ERROR;
  // The clone does not bring its text along. Only the range is set, so scan is given its location
  // as the offset. If this fails, the scan finds nothing and the status is handled below.
  uregex_setText(regex.get(), reinterpret_cast<const UChar*>(subject.constData()) + call.range.location,
                 int32_t(call.range.length), &status);
  bool stop = false;
  scan(regex.get(), captureCount, call.range.location, &status, [&](const QList<Range>& ranges) {
    onMatch(subject, ranges, &stop);
    return !stop;
  });
  // Matches delivered before the failure have already reached the block. Stopping by the block is
  // not a failure and returns true.
  if (U_FAILURE(status)) {
    if (std::optional<RegexException> exception = icuFailure(call, status, nullptr)) throw *exception;
    return false;
  }
  return true;
}

// The strings a block gets for one match.
QStringList blockStrings(const QString& subject, const QList<Range>& ranges,
                         RKLRegexEnumerationOptions options) {
  // Saves copying the texts, but the list keeps its length, so blocks can still index it by
  // capture number.
  if (options & RKLRegexEnumerationCapturedStringsNotRequired)
    return QStringList(ranges.size(), QStringLiteral(""));
  return textsOf(subject, ranges);
}

// Replaces each match by the block's text; the whole new string and the count.
std::pair<QString, qsizetype> replaceWithBlock(Call& call, RKLRegexEnumerationOptions enumerationOptions,
                                               const ReplacementBlock& block) {
  QString replaced;
  qsizetype count = 0;
  // End of the subject text already handled, in whole-subject coordinates. It can be read before
  // the checks because they change only the length.
  qsizetype copiedUpTo = call.range.location;
  const bool ok = enumerate(
      call, enumerationOptions, [&](const QString& subject, const QList<Range>& ranges, bool* stop) {
        const Range& match = ranges.first();
        // The text between the previous match and this one is kept. For "a1b2" with digits
        // replaced by "#", the steps add "a", "#", "b", "#".
        replaced += subject.mid(copiedUpTo, match.location - copiedUpTo);
        // The text returned is used even if the block sets *stop in the same call; only later
        // matches are left alone.
        replaced += block(ranges.size(), blockStrings(subject, ranges, enumerationOptions), ranges, stop);
        copiedUpTo = match.location + match.length;
        ++count;
      });
  if (!ok) return {QString(), 0};
  if (count == 0) return {call.subject, 0};
  // The rest of the range, including matches not visited after a stop, is kept as it was.
  replaced += call.subject.mid(copiedUpTo, call.range.location + call.range.length - copiedUpTo);
  return {withRangeReplaced(call.subject, call.range, replaced), count};
}

}  // namespace

qsizetype captureCount(const QString& regex, RKLRegexOptions options, kc::Error* error) {
  // Call holds a reference, so the subject must be an object that lives on. It is empty, and only
  // the expression matters here.
  static const QString noSubject;
  Call call{"captureCount", noSubject, regex, options, kWholeString, error};
  // Stays -1 if the expression fails to compile and the caller gave an error object; without one,
  // withRegex throws.
  qsizetype count = -1;
  withRegex(call, [&](CachedRegex& slot, Outcome&) { count = slot.captureCount; });
  return count;
}

// Another name for captureCount, with the same -1 or exception on failure.
qsizetype captureCountForRegex(const QString& regex, RKLRegexOptions options, kc::Error* error) {
  return captureCount(regex, options, error);
}

bool isRegexValid(const QString& regex, RKLRegexOptions options, kc::Error* error) {
  // A validity check answers NO for an expression that does not compile; it does not throw.
  kc::Error ignored;
  // Passing an error object makes icuFailure store the failure instead of throwing it. A null or
  // oversized expression is an argument error and still throws.
  return captureCount(regex, options, error ? error : &ignored) >= 0;
}

// The null error in this and the other short forms means that an expression that does not compile
// throws.
bool isMatchedByRegex(const QString& string, const QString& regex, Range inRange) {
  return isMatchedByRegex(string, regex, RKLNoOptions, inRange, nullptr);
}

bool isMatchedByRegex(const QString& string, const QString& regex, RKLRegexOptions options, Range inRange,
                      kc::Error* error) {
  // Tests the location, not the length, so an empty match counts as a match. On failure with an
  // error object the answer is false as well.
  return rangeOfRegex(string, regex, options, inRange, 0, error).location != NotFound;
}

Range rangeOfRegex(const QString& string, const QString& regex, qsizetype capture) {
  return rangeOfRegex(string, regex, RKLNoOptions, kWholeString, capture, nullptr);
}

Range rangeOfRegex(const QString& string, const QString& regex, Range inRange) {
  return rangeOfRegex(string, regex, RKLNoOptions, inRange, 0, nullptr);
}

Range rangeOfRegex(const QString& string, const QString& regex, RKLRegexOptions options, Range inRange,
                   qsizetype capture, kc::Error* error) {
  Call call{"rangeOfRegex", string, regex, options, inRange, error};
  // Stands for no match, for a capture that took no part and for a stored failure; only the error
  // object tells the last one apart.
  Range found{NotFound, 0};
  const bool ok = withRegex(call, [&](CachedRegex& slot, Outcome& outcome) {
    outcome.exception = checkCapture(call, slot, capture);
    if (outcome.exception) return;
    // The index is valid because checkCapture has passed and matchRanges returns an entry for each
    // group.
    if (std::optional<QList<Range>> ranges = firstMatch(slot, call.range.location, &outcome.status))
      found = ranges->at(capture);
  });
  return ok ? found : Range{NotFound, 0};
}

QString stringByMatching(const QString& string, const QString& regex, qsizetype capture) {
  return stringByMatching(string, regex, RKLNoOptions, kWholeString, capture, nullptr);
}

QString stringByMatching(const QString& string, const QString& regex, Range inRange) {
  return stringByMatching(string, regex, RKLNoOptions, inRange, 0, nullptr);
}

QString stringByMatching(const QString& string, const QString& regex, RKLRegexOptions options, Range inRange,
                         qsizetype capture, kc::Error* error) {
  Call call{"stringByMatching", string, regex, options, inRange, error};
  // Stays null if nothing matches, whereas a match of no characters gives a non-null string.
  QString text;
  const bool ok = withRegex(call, [&](CachedRegex& slot, Outcome& outcome) {
    outcome.exception = checkCapture(call, slot, capture);
    if (outcome.exception) return;
    if (std::optional<QList<Range>> ranges = firstMatch(slot, call.range.location, &outcome.status))
      text = textOf(string, ranges->at(capture));
  });
  return ok ? text : QString();
}

QStringList componentsMatchedByRegex(const QString& string, const QString& regex, qsizetype capture) {
  return componentsMatchedByRegex(string, regex, RKLNoOptions, kWholeString, capture, nullptr);
}

QStringList componentsMatchedByRegex(const QString& string, const QString& regex, Range range) {
  return componentsMatchedByRegex(string, regex, RKLNoOptions, range, 0, nullptr);
}

QStringList componentsMatchedByRegex(const QString& string, const QString& regex, RKLRegexOptions options,
                                     Range range, qsizetype capture, kc::Error* error) {
  Call call{"componentsMatchedByRegex", string, regex, options, range, error};
  QStringList components;
  const bool ok = withRegex(call, [&](CachedRegex& slot, Outcome& outcome) {
    outcome.exception = checkCapture(call, slot, capture);
    if (outcome.exception) return;
    scan(slot.icu_regex, slot.captureCount, call.range.location, &outcome.status,
         [&](const QList<Range>& ranges) {
           // Adds an entry for each match even if the capture took no part in it, so indexes in
           // the result follow the order of the matches.
           components.append(textOf(string, ranges[capture]));
           return true;
         });
  });
  return ok ? components : QStringList();
}

QStringList captureComponentsMatchedByRegex(const QString& string, const QString& regex, Range range) {
  return captureComponentsMatchedByRegex(string, regex, RKLNoOptions, range, nullptr);
}

QStringList captureComponentsMatchedByRegex(const QString& string, const QString& regex,
                                            RKLRegexOptions options, Range range, kc::Error* error) {
  Call call{"captureComponentsMatchedByRegex", string, regex, options, range, error};
  QStringList components;
  const bool ok = withRegex(call, [&](CachedRegex& slot, Outcome& outcome) {
    // Uses only the first match: entry 0 is its whole text and entry n the text of capture n.
    // Without a match the list is empty.
    if (std::optional<QList<Range>> ranges = firstMatch(slot, call.range.location, &outcome.status))
      components = textsOf(string, *ranges);
  });
  return ok ? components : QStringList();
}

QList<QStringList> arrayOfCaptureComponentsMatchedByRegex(const QString& string, const QString& regex,
                                                          Range range) {
  return arrayOfCaptureComponentsMatchedByRegex(string, regex, RKLNoOptions, range, nullptr);
}

QList<QStringList> arrayOfCaptureComponentsMatchedByRegex(const QString& string, const QString& regex,
                                                          RKLRegexOptions options, Range range,
                                                          kc::Error* error) {
  Call call{"arrayOfCaptureComponentsMatchedByRegex", string, regex, options, range, error};
  QList<QStringList> matches;
  const bool ok = withRegex(call, [&](CachedRegex& slot, Outcome& outcome) {
    scan(slot.icu_regex, slot.captureCount, call.range.location, &outcome.status,
         [&](const QList<Range>& ranges) {
           // One inner list for each match, all of the same length, captureCount + 1.
           matches.append(textsOf(string, ranges));
           return true;
         });
  });
  // Matches collected before a failure are dropped.
  return ok ? matches : QList<QStringList>();
}

QStringList componentsSeparatedByRegex(const QString& string, const QString& regex, Range range) {
  return componentsSeparatedByRegex(string, regex, RKLNoOptions, range, nullptr);
}

QStringList componentsSeparatedByRegex(const QString& string, const QString& regex, RKLRegexOptions options,
                                       Range range, kc::Error* error) {
  QStringList pieces;
  // Built on the block form, so the pieces are gathered outside the cache lock. Splitting "a,b" at
  // "," gives "a" and "b"; without a match the only piece is the whole range.
  enumerateStringsSeparatedByRegex(string, regex, options, range, error, RKLRegexEnumerationNoOptions,
                                   [&](qsizetype, const QStringList& strings, const QList<Range>&, bool*) {
                                     // Each delivery carries exactly one string, the piece itself.
                                     pieces.append(strings.first());
                                   });
  return pieces;
}

QString stringByReplacingOccurrencesOfRegex(const QString& string, const QString& regex,
                                            const QString& withString, Range range) {
  return stringByReplacingOccurrencesOfRegex(string, regex, withString, RKLNoOptions, range, nullptr);
}

QString stringByReplacingOccurrencesOfRegex(const QString& string, const QString& regex,
                                            const QString& withString, RKLRegexOptions options, Range range,
                                            kc::Error* error) {
  Call call{"stringByReplacingOccurrencesOfRegex", string, regex, options, range, error};
  // A null result means a failure stored in *error; without matches the subject's text comes back
  // unchanged.
  return replaceWithTemplate(call, withString).first;
}

qsizetype replaceOccurrencesOfRegex(QString& string, const QString& regex, const QString& withString,
                                    Range range) {
  return replaceOccurrencesOfRegex(string, regex, withString, RKLNoOptions, range, nullptr);
}

qsizetype replaceOccurrencesOfRegex(QString& string, const QString& regex, const QString& withString,
                                    RKLRegexOptions options, Range range, kc::Error* error) {
  Call call{"replaceOccurrencesOfRegex", string, regex, options, range, error};
  auto [result, count] = replaceWithTemplate(call, withString);
  // Call refers to this same string as its subject, so it is overwritten only after all work is
  // done. Without matches, or after a failure, it is left untouched.
  if (count > 0) string = result;
  return count;
}

CaptureDictionary dictionaryByMatchingRegex(const QString& string, const QString& regex,
                                            const KeysAndCaptures& withKeysAndCaptures) {
  return dictionaryByMatchingRegex(string, regex, RKLNoOptions, kWholeString, nullptr, withKeysAndCaptures);
}

CaptureDictionary dictionaryByMatchingRegex(const QString& string, const QString& regex, Range range,
                                            const KeysAndCaptures& withKeysAndCaptures) {
  return dictionaryByMatchingRegex(string, regex, RKLNoOptions, range, nullptr, withKeysAndCaptures);
}

CaptureDictionary dictionaryByMatchingRegex(const QString& string, const QString& regex,
                                            RKLRegexOptions options, Range range, kc::Error* error,
                                            const KeysAndCaptures& withKeysAndCaptures) {
  Call call{"dictionaryByMatchingRegex", string, regex, options, range, error};
  // Asks for the first match only; without a match or after a stored failure the dictionary is
  // empty.
  const QList<CaptureDictionary> found = dictionaries(call, withKeysAndCaptures, true);
  return found.isEmpty() ? CaptureDictionary() : found.first();
}

QList<CaptureDictionary> arrayOfDictionariesByMatchingRegex(const QString& string, const QString& regex,
                                                            const KeysAndCaptures& withKeysAndCaptures) {
  return arrayOfDictionariesByMatchingRegex(string, regex, RKLNoOptions, kWholeString, nullptr,
                                            withKeysAndCaptures);
}

QList<CaptureDictionary> arrayOfDictionariesByMatchingRegex(const QString& string, const QString& regex,
                                                            Range range,
                                                            const KeysAndCaptures& withKeysAndCaptures) {
  return arrayOfDictionariesByMatchingRegex(string, regex, RKLNoOptions, range, nullptr, withKeysAndCaptures);
}

QList<CaptureDictionary> arrayOfDictionariesByMatchingRegex(const QString& string, const QString& regex,
                                                            RKLRegexOptions options, Range range,
                                                            kc::Error* error,
                                                            const KeysAndCaptures& withKeysAndCaptures) {
  Call call{"arrayOfDictionariesByMatchingRegex", string, regex, options, range, error};
  // Goes through all matches, unlike dictionaryByMatchingRegex, with one dictionary for each.
  return dictionaries(call, withKeysAndCaptures, false);
}

bool enumerateStringsMatchedByRegex(const QString& string, const QString& regex,
                                    const EnumerationBlock& usingBlock) {
  return enumerateStringsMatchedByRegex(string, regex, RKLNoOptions, kWholeString, nullptr,
                                        RKLRegexEnumerationNoOptions, usingBlock);
}

bool enumerateStringsMatchedByRegex(const QString& string, const QString& regex, RKLRegexOptions options,
                                    Range inRange, kc::Error* error,
                                    RKLRegexEnumerationOptions enumerationOptions,
                                    const EnumerationBlock& usingBlock) {
  Call call{"enumerateStringsMatchedByRegex", string, regex, options, inRange, error};
  return enumerate(
      call, enumerationOptions, [&](const QString& subject, const QList<Range>& ranges, bool* stop) {
        // The first argument is the number of captures including the whole match, equal to the
        // size of both lists.
        usingBlock(ranges.size(), blockStrings(subject, ranges, enumerationOptions), ranges, stop);
      });
}

bool enumerateStringsSeparatedByRegex(const QString& string, const QString& regex,
                                      const EnumerationBlock& usingBlock) {
  return enumerateStringsSeparatedByRegex(string, regex, RKLNoOptions, kWholeString, nullptr,
                                          RKLRegexEnumerationNoOptions, usingBlock);
}

bool enumerateStringsSeparatedByRegex(const QString& string, const QString& regex, RKLRegexOptions options,
                                      Range inRange, kc::Error* error,
                                      RKLRegexEnumerationOptions enumerationOptions,
                                      const EnumerationBlock& usingBlock) {
  Call call{"enumerateStringsSeparatedByRegex", string, regex, options, inRange, error};
  // Hands over a piece in the same shape as a match: a count of 1, one string and one range in
  // whole-subject coordinates.
  auto deliver = [&](const QString& subject, Range piece, bool* stop) {
    const QList<Range> ranges{piece};
    usingBlock(1, blockStrings(subject, ranges, enumerationOptions), ranges, stop);
  };
  // Start of the piece not yet delivered. For "a,b" the match at 1 delivers location 0, length 1,
  // then this becomes 2 and the last piece is location 2, length 1.
  qsizetype pieceStart = inRange.location;
  bool stopped = false;
  const bool ok = enumerate(call, enumerationOptions,
                            [&](const QString& subject, const QList<Range>& ranges, bool* stop) {
                              const Range& match = ranges.first();
                              deliver(subject, Range{pieceStart, match.location - pieceStart}, stop);
                              pieceStart = match.location + match.length;
                              // enumerate also returns true when the block stopped it, so the stop
                              // has to be remembered here to hold back the last piece.
                              stopped = *stop;
                            });
  if (ok && !stopped) {
    bool stop = false;
    // The text after the last separator has no match to trigger it. Its end comes from call.range,
    // since inRange.length may still be NotFound. It is delivered even when empty, and its stop
    // flag has no effect.
    deliver(call.subject, Range{pieceStart, call.range.location + call.range.length - pieceStart}, &stop);
  }
  return ok;
}

QString stringByReplacingOccurrencesOfRegex(const QString& string, const QString& regex,
                                            const ReplacementBlock& usingBlock) {
  return stringByReplacingOccurrencesOfRegex(string, regex, RKLNoOptions, kWholeString, nullptr,
                                             RKLRegexEnumerationNoOptions, usingBlock);
}

QString stringByReplacingOccurrencesOfRegex(const QString& string, const QString& regex,
                                            RKLRegexOptions options, Range inRange, kc::Error* error,
                                            RKLRegexEnumerationOptions enumerationOptions,
                                            const ReplacementBlock& usingBlock) {
  Call call{"stringByReplacingOccurrencesOfRegex", string, regex, options, inRange, error};
  // The block runs outside the lock; the count is not needed here.
  return replaceWithBlock(call, enumerationOptions, usingBlock).first;
}

qsizetype replaceOccurrencesOfRegex(QString& string, const QString& regex,
                                    const ReplacementBlock& usingBlock) {
  return replaceOccurrencesOfRegex(string, regex, RKLNoOptions, kWholeString, nullptr,
                                   RKLRegexEnumerationNoOptions, usingBlock);
}

qsizetype replaceOccurrencesOfRegex(QString& string, const QString& regex, RKLRegexOptions options,
                                    Range inRange, kc::Error* error,
                                    RKLRegexEnumerationOptions enumerationOptions,
                                    const ReplacementBlock& usingBlock) {
  Call call{"replaceOccurrencesOfRegex", string, regex, options, inRange, error};
  auto [result, count] = replaceWithBlock(call, enumerationOptions, usingBlock);
  // Assigned only after the last block call, so the block sees the string unchanged while matches
  // are being replaced.
  if (count > 0) string = result;
  return count;
}

void clearStringCache() {
  // The cache is shared, so its instance is touched under the same lock that withRegex holds.
  std::lock_guard lock(RegexCache::lock());
  RegexCache::instance().clear();
}

void flushCachedRegexData(const QString& string) {
  // Waits for a running withRegex to finish. Enumerations under way go on, as they work on their
  // own clone and copy of the subject.
  std::lock_guard lock(RegexCache::lock());
  RegexCache::instance().forget(string);
}

}  // namespace RegexKitLiteAdditions
