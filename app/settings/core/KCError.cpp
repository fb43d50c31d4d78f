#include "core/KCError.h"

#include <QtGlobal>

namespace kc {

// The position of a message is its error code, so the order must follow KCErrorCode. Too few
// entries would still compile and leave null pointers at the end.
const char* const kKCErrorList[kKCErrorNum] = {
    "",
    "未実装です。",
    "指定されたファイルが存在しません。",
    "指定されたファイルは既に存在します。",
    "パラメータが不正です。",
    "内部エラー",
    "中止しました。",
    "フォーマットエラー",
    "アプリケーションのバージョンが一致しません。",
    "Google Chrome がインストールまたは初期化されていません。",
    "Firefox がインストールまたは初期化されていません。",
};

}  // namespace kc

namespace kc::KCExtensions {

Error errorWithKCErrorCode(int code) {
  Q_ASSERT_X(code >= 0 && code < kKCErrorNum, "errorWithKCErrorCode", "code < kKCErrorNum");
  // Only the message falls back: code 42 takes the text at index 5, but the returned error still
  // carries 42.
  const int messageIndex = (code >= 0 && code < kKCErrorNum) ? code : KCErrorInternal;
  return errorWithKCErrorCode(code, QString::fromUtf8(kKCErrorList[messageIndex]));
}

Error errorWithKCErrorCode(int code, const QString& localizedDescription) {
  return Error{QString::fromLatin1(kKCErrorDomain), code, localizedDescription};
}

}  // namespace kc::KCExtensions
