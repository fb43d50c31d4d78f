// Regular-expression matching, splitting and replacing on QString (UTF-16) with ICU's syntax.
// The first argument is the text searched (the receiver); ranges and results are in UTF-16
// units. Compiled expressions are cached process-wide (see RegexCache.h), and all work is serial
// across threads under one lock; exceptions are thrown only after that lock is released. Block
// forms call their blocks without the lock, on a clone of the compiled expression.
//
// Failures:
// - argument errors throw RegexException (NSInvalidArgumentException, NSRangeException,
//   NSInternalInconsistencyException);
// - ICU errors (a pattern that does not compile, a failed match) fill *error, in the domain
//   "RKLICURegexErrorDomain" with ICU's code, when an error pointer is given, and the call
//   returns its empty result; without one they throw RegexException "RKLICURegexException".
#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <limits>
#include <utility>

#include "Error.h"
#include "regex/RegexException.h"

namespace RegexKitLiteAdditions {

// ICU's flags word, handed to ICU unchanged.
using RKLRegexOptions = uint32_t;
inline constexpr RKLRegexOptions RKLNoOptions = 0;
inline constexpr RKLRegexOptions RKLCaseless = 2;
inline constexpr RKLRegexOptions RKLComments = 4;
inline constexpr RKLRegexOptions RKLMultiline = 8;
inline constexpr RKLRegexOptions RKLDotAll = 32;
inline constexpr RKLRegexOptions RKLUnicodeWordBoundaries = 256;

// Block forms: 0, or the captured strings are not needed (the block then gets empty strings).
using RKLRegexEnumerationOptions = uint32_t;
inline constexpr RKLRegexEnumerationOptions RKLRegexEnumerationNoOptions = 0;
inline constexpr RKLRegexEnumerationOptions RKLRegexEnumerationCapturedStringsNotRequired = 1u << 9;

inline constexpr qsizetype NotFound = std::numeric_limits<qsizetype>::max();

struct Range {
  qsizetype location = 0;
  // NotFound as a length reaches to the end of the string.
  qsizetype length = NotFound;
  bool operator==(const Range&) const = default;
};

inline constexpr Range kWholeString{0, NotFound};

// Which capture goes under which key.
using KeysAndCaptures = QList<std::pair<QString, int>>;
using CaptureDictionary = QMap<QString, QString>;

// captureCount + 1 strings and ranges: the whole match, then each capture.
using EnumerationBlock = std::function<void(qsizetype captureCount, const QStringList& capturedStrings,
                                            const QList<Range>& capturedRanges, bool* stop)>;
// The same, returning the text that replaces the match.
using ReplacementBlock = std::function<QString(qsizetype captureCount, const QStringList& capturedStrings,
                                               const QList<Range>& capturedRanges, bool* stop)>;

// Number of capture groups of the expression; -1 when it does not compile.
qsizetype captureCount(const QString& regex, RKLRegexOptions options = RKLNoOptions,
                       kc::Error* error = nullptr);
qsizetype captureCountForRegex(const QString& regex, RKLRegexOptions options = RKLNoOptions,
                               kc::Error* error = nullptr);
bool isRegexValid(const QString& regex, RKLRegexOptions options = RKLNoOptions, kc::Error* error = nullptr);

bool isMatchedByRegex(const QString& string, const QString& regex, Range inRange = kWholeString);
bool isMatchedByRegex(const QString& string, const QString& regex, RKLRegexOptions options, Range inRange,
                      kc::Error* error);

// The range of the first match (or of one of its captures); location NotFound when none.
Range rangeOfRegex(const QString& string, const QString& regex, qsizetype capture = 0);
Range rangeOfRegex(const QString& string, const QString& regex, Range inRange);
Range rangeOfRegex(const QString& string, const QString& regex, RKLRegexOptions options, Range inRange,
                   qsizetype capture, kc::Error* error);

// The text of the first match (or capture); a null string when nothing matches.
QString stringByMatching(const QString& string, const QString& regex, qsizetype capture = 0);
QString stringByMatching(const QString& string, const QString& regex, Range inRange);
QString stringByMatching(const QString& string, const QString& regex, RKLRegexOptions options, Range inRange,
                         qsizetype capture, kc::Error* error);

// The text of one capture over every match, in order.
QStringList componentsMatchedByRegex(const QString& string, const QString& regex, qsizetype capture = 0);
QStringList componentsMatchedByRegex(const QString& string, const QString& regex, Range range);
QStringList componentsMatchedByRegex(const QString& string, const QString& regex, RKLRegexOptions options,
                                     Range range, qsizetype capture, kc::Error* error);

// The whole first match and its captures ("" for a capture that took no part).
QStringList captureComponentsMatchedByRegex(const QString& string, const QString& regex,
                                            Range range = kWholeString);
QStringList captureComponentsMatchedByRegex(const QString& string, const QString& regex,
                                            RKLRegexOptions options, Range range, kc::Error* error);

// The same for every match.
QList<QStringList> arrayOfCaptureComponentsMatchedByRegex(const QString& string, const QString& regex,
                                                          Range range = kWholeString);
QList<QStringList> arrayOfCaptureComponentsMatchedByRegex(const QString& string, const QString& regex,
                                                          RKLRegexOptions options, Range range,
                                                          kc::Error* error);

// The pieces of the range between the matches.
QStringList componentsSeparatedByRegex(const QString& string, const QString& regex,
                                       Range range = kWholeString);
QStringList componentsSeparatedByRegex(const QString& string, const QString& regex, RKLRegexOptions options,
                                       Range range, kc::Error* error);

// The string with every match in the range replaced by the template ("$1" inserts capture 1,
// a backslash quotes the next character).
QString stringByReplacingOccurrencesOfRegex(const QString& string, const QString& regex,
                                            const QString& withString, Range range = kWholeString);
QString stringByReplacingOccurrencesOfRegex(const QString& string, const QString& regex,
                                            const QString& withString, RKLRegexOptions options, Range range,
                                            kc::Error* error);
// The same in place; returns the number of replacements (0 leaves the string untouched).
qsizetype replaceOccurrencesOfRegex(QString& string, const QString& regex, const QString& withString,
                                    Range range = kWholeString);
qsizetype replaceOccurrencesOfRegex(QString& string, const QString& regex, const QString& withString,
                                    RKLRegexOptions options, Range range, kc::Error* error);

// Key to capture text for the first match; empty when nothing matches.
CaptureDictionary dictionaryByMatchingRegex(const QString& string, const QString& regex,
                                            const KeysAndCaptures& withKeysAndCaptures);
CaptureDictionary dictionaryByMatchingRegex(const QString& string, const QString& regex, Range range,
                                            const KeysAndCaptures& withKeysAndCaptures);
CaptureDictionary dictionaryByMatchingRegex(const QString& string, const QString& regex,
                                            RKLRegexOptions options, Range range, kc::Error* error,
                                            const KeysAndCaptures& withKeysAndCaptures);
// One such dictionary per match.
QList<CaptureDictionary> arrayOfDictionariesByMatchingRegex(const QString& string, const QString& regex,
                                                            const KeysAndCaptures& withKeysAndCaptures);
QList<CaptureDictionary> arrayOfDictionariesByMatchingRegex(const QString& string, const QString& regex,
                                                            Range range,
                                                            const KeysAndCaptures& withKeysAndCaptures);
QList<CaptureDictionary> arrayOfDictionariesByMatchingRegex(const QString& string, const QString& regex,
                                                            RKLRegexOptions options, Range range,
                                                            kc::Error* error,
                                                            const KeysAndCaptures& withKeysAndCaptures);

// Calls the block for every match; false when an error stopped it.
bool enumerateStringsMatchedByRegex(const QString& string, const QString& regex,
                                    const EnumerationBlock& usingBlock);
bool enumerateStringsMatchedByRegex(const QString& string, const QString& regex, RKLRegexOptions options,
                                    Range inRange, kc::Error* error,
                                    RKLRegexEnumerationOptions enumerationOptions,
                                    const EnumerationBlock& usingBlock);
// Calls the block for every piece between matches (with the piece as the only string).
bool enumerateStringsSeparatedByRegex(const QString& string, const QString& regex,
                                      const EnumerationBlock& usingBlock);
bool enumerateStringsSeparatedByRegex(const QString& string, const QString& regex, RKLRegexOptions options,
                                      Range inRange, kc::Error* error,
                                      RKLRegexEnumerationOptions enumerationOptions,
                                      const EnumerationBlock& usingBlock);
// Replaces every match by the block's text; null on an error.
QString stringByReplacingOccurrencesOfRegex(const QString& string, const QString& regex,
                                            const ReplacementBlock& usingBlock);
QString stringByReplacingOccurrencesOfRegex(const QString& string, const QString& regex,
                                            RKLRegexOptions options, Range inRange, kc::Error* error,
                                            RKLRegexEnumerationOptions enumerationOptions,
                                            const ReplacementBlock& usingBlock);
qsizetype replaceOccurrencesOfRegex(QString& string, const QString& regex,
                                    const ReplacementBlock& usingBlock);
qsizetype replaceOccurrencesOfRegex(QString& string, const QString& regex, RKLRegexOptions options,
                                    Range inRange, kc::Error* error,
                                    RKLRegexEnumerationOptions enumerationOptions,
                                    const ReplacementBlock& usingBlock);

// Empties the expression cache.
void clearStringCache();
// Makes the cache let go of the string's characters.
void flushCachedRegexData(const QString& string);

}  // namespace RegexKitLiteAdditions
