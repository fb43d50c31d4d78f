/*
 * Runs one HTTP request on a private libcurl multi handle holding a single easy handle. Creation
 * sets all options and attaches the handle; the owner then calls run() until it returns true and
 * reads failure(). Inside run() libcurl hands header lines and body bytes to the static callbacks,
 * which build the response, judge redirects and forward the rest to the caller. A refused redirect
 * is recorded as text, which makes the header callback abort the transfer and finish() report that
 * text instead of libcurl's result.
 */
#include "CurlTransfer.h"

#include <mutex>
#include <utility>

#include "CurlErrorMapping.h"
#include "RedirectPolicy.h"
#include "UrlErrorCodes.h"

namespace kc {

namespace {

// One redirect more ends the transfer with CURLE_TOO_MANY_REDIRECTS, which reads as
// kHTTPTooManyRedirects.
constexpr long kMaxRedirects = 20;
constexpr char kWebProtocols[] = "http,https";

void initialiseCurlOnce() {
  // Transfers may be created on several threads at once, and the global set-up must have finished
  // before the first handle is made.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool isAcceptedUrl(const QByteArray& url) {
  CURLU* parsed = curl_url();
  if (!parsed) return false;
  // Without flags libcurl refuses an address that has no scheme or one it does not support, so
  // such a request fails at creation and not in run().
  const bool accepted = curl_url_set(parsed, CURLUPART_URL, url.constData(), 0) == CURLUE_OK;
  curl_url_cleanup(parsed);
  return accepted;
}

// The hosts reached without a proxy: those the environment names, and always loopback, where
// only this machine's own services listen.
QByteArray hostsWithoutProxy() {
  QByteArray hosts = qgetenv("no_proxy");
  if (hosts.isEmpty()) hosts = qgetenv("NO_PROXY");
  if (hosts.trimmed() == "*") return "*";  // "*" means no host at all, and only when alone
  if (!hosts.isEmpty()) hosts += ',';
  return hosts + "localhost,127.0.0.1,::1";
}

// curl_easy_setopt is variadic and converts nothing, so Value must be exactly the type the option
// expects: a long option needs 1L, not 1.
template <typename Value>
bool setOption(CURL* easy, CURLoption option, Value value) {
  return curl_easy_setopt(easy, option, value) == CURLE_OK;
}

}  // namespace

std::unique_ptr<CurlTransfer> CurlTransfer::create(const UrlRequest& request,
                                                   CurlTransferCallbacks callbacks) {
  initialiseCurlOnce();
  std::unique_ptr<CurlTransfer> transfer(new CurlTransfer(std::move(callbacks)));
  // On failure the destructor releases whatever configure() had already made; each handle may
  // still be null then.
  if (!transfer->configure(request)) return nullptr;
  return transfer;
}

CurlTransfer::CurlTransfer(CurlTransferCallbacks callbacks) : callbacks_(std::move(callbacks)) {}

CurlTransfer::~CurlTransfer() {
  // The easy handle has to leave the multi handle before either is cleaned up. The header list
  // goes last because the easy handle points to it without owning it.
  if (multi_ && easy_) curl_multi_remove_handle(multi_, easy_);
  if (easy_) curl_easy_cleanup(easy_);
  if (multi_) curl_multi_cleanup(multi_);
  curl_slist_free_all(headerList_);
}

bool CurlTransfer::configure(const UrlRequest& request) {
  const QByteArray url = request.url.toEncoded();
  if (url.isEmpty() || !isAcceptedUrl(url)) return false;
  easy_ = curl_easy_init();
  multi_ = curl_multi_init();
  if (!easy_ || !multi_) return false;

  redirectAllowed_ = request.redirectAllowed;
  const QByteArray noProxy = hostsWithoutProxy();
  // libcurl copies the strings given here, so the locals may go. It keeps the bare pointers to
  // errorText_ and this, so the object must stay at its address.
  bool ok = setOption(easy_, CURLOPT_URL, url.constData()) && setOption(easy_, CURLOPT_NOSIGNAL, 1L) &&
            setOption(easy_, CURLOPT_NOPROXY, noProxy.constData()) &&
            setOption(easy_, CURLOPT_ERRORBUFFER, errorText_) &&
            setOption(easy_, CURLOPT_PROTOCOLS_STR, kWebProtocols) &&
            setOption(easy_, CURLOPT_REDIR_PROTOCOLS_STR, kWebProtocols) &&
            setOption(easy_, CURLOPT_FOLLOWLOCATION, 1L) &&
            setOption(easy_, CURLOPT_MAXREDIRS, kMaxRedirects) &&
            setOption(easy_, CURLOPT_ACCEPT_ENCODING, "") &&
            setOption(easy_, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L) &&
            setOption(easy_, CURLOPT_HEADERFUNCTION, &CurlTransfer::onHeader) &&
            setOption(easy_, CURLOPT_HEADERDATA, this) &&
            setOption(easy_, CURLOPT_WRITEFUNCTION, &CurlTransfer::onBody) &&
            setOption(easy_, CURLOPT_WRITEDATA, this);

  const QByteArray& method = request.httpMethod.isEmpty() ? QByteArray("GET") : request.httpMethod;
  if (!request.httpBody.isEmpty() || method == "POST") {
    // The size must be set before the copy: libcurl then copies that many bytes, where it would
    // otherwise stop at the first zero byte of the body.
    ok = ok &&
         setOption(easy_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.httpBody.size())) &&
         setOption(easy_, CURLOPT_COPYPOSTFIELDS, request.httpBody.constData());
    // The body options have made this a POST; this replaces only the method word, for example with
    // PUT.
    if (method != "POST") ok = ok && setOption(easy_, CURLOPT_CUSTOMREQUEST, method.constData());
  } else if (method == "HEAD") {
    ok = ok && setOption(easy_, CURLOPT_NOBODY, 1L);
  } else if (method != "GET") {
    ok = ok && setOption(easy_, CURLOPT_CUSTOMREQUEST, method.constData());
  }

  const auto addHeaderLine = [this](const QByteArray& line) {
    // A failed append returns null and leaves the old list intact, so headerList_ is replaced only
    // on success and can still be freed.
    curl_slist* longer = curl_slist_append(headerList_, line.constData());
    if (longer) headerList_ = longer;
    return longer != nullptr;
  };
  bool expectGiven = false;
  for (auto it = request.headerFields.cbegin(); it != request.headerFields.cend(); ++it) {
    expectGiven = expectGiven || it.key().compare("Expect", Qt::CaseInsensitive) == 0;
    // One credential field is enough to put every later redirect under the check in headerEnded().
    carriesCredentials_ = carriesCredentials_ || RedirectPolicy::isCredentialField(it.key());
    // libcurl sends "Name;" as a field with an empty value; "Name:" would remove the field.
    ok = ok && addHeaderLine(it.value().isEmpty() ? it.key() + ';' : it.key() + ": " + it.value());
  }
  // No "100-continue" round trip before a large body unless the caller asks for one.
  if (!expectGiven) ok = ok && addHeaderLine("Expect:");
  ok = ok && setOption(easy_, CURLOPT_HTTPHEADER, headerList_);

  return ok && curl_multi_add_handle(multi_, easy_) == CURLM_OK;
}

bool CurlTransfer::run(std::chrono::milliseconds maxWait) {
  int running = 0;
  const CURLMcode performed = curl_multi_perform(multi_, &running);
  if (performed != CURLM_OK) return failWith(performed);
  int queued = 0;
  // Looked at before waiting, so a transfer that has just ended is reported at once and not after
  // maxWait.
  while (const CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
    if (message->msg == CURLMSG_DONE) {
      finish(message->data.result);
      return true;
    }
  }
  const CURLMcode polled = curl_multi_poll(multi_, nullptr, 0, static_cast<int>(maxWait.count()), nullptr);
  if (polled != CURLM_OK) return failWith(polled);
  return false;
}

bool CurlTransfer::failWith(CURLMcode code) {
  failure_ = Error{UrlError::kDomain, UrlError::kUnknown, curl_multi_strerror(code)};
  return true;
}

void CurlTransfer::wakeUp() { curl_multi_wakeup(multi_); }

void CurlTransfer::finish(CURLcode result) {
  // Comes first because libcurl reports the abort merely as a failed write, which would hide the
  // real reason.
  if (!refusedRedirect_.isEmpty()) {
    failure_ = Error{UrlError::kDomain, UrlError::kBadServerResponse, refusedRedirect_};
    return;
  }
  if (result == CURLE_OK) {
    failure_.reset();
    return;
  }
  long osErrno = 0;
  curl_easy_getinfo(easy_, CURLINFO_OS_ERRNO, &osErrno);
  const int code = urlErrorCodeForCurlResult(result, osErrno, hasNetworkInterface());
  const QString description = QString::fromUtf8(errorText_[0] ? errorText_ : curl_easy_strerror(result));
  failure_ = Error{UrlError::kDomain, code, description};
}

size_t CurlTransfer::onHeader(char* buffer, size_t size, size_t count, void* self) {
  const size_t length = size * count;
  auto* transfer = static_cast<CurlTransfer*>(self);
  try {
    transfer->headerLine(QByteArray(buffer, static_cast<qsizetype>(length)));
  } catch (...) {
    return 0;  // no exception may cross libcurl; a short count fails the transfer
  }
  // A count that differs from the line's length makes libcurl abort, so no request goes to the
  // refused address.
  return transfer->refusedRedirect_.isEmpty() ? length : 0;
}

size_t CurlTransfer::onBody(char* buffer, size_t size, size_t count, void* self) {
  const size_t length = size * count;
  try {
    static_cast<CurlTransfer*>(self)->callbacks_.didReceiveData(
        QByteArray(buffer, static_cast<qsizetype>(length)));
  } catch (...) {
    return 0;
  }
  return length;
}

void CurlTransfer::headerLine(const QByteArray& line) {
  const QByteArray trimmed = line.trimmed();
  if (trimmed.startsWith("HTTP/")) {
    inHeader_ = true;
    // Drops fields left over from an interim answer, so they do not mix with those of the next
    // response.
    receiving_ = HttpResponse();
  } else if (!inHeader_) {
    // Trailer fields after a chunked body: they start no new response.
  } else if (trimmed.isEmpty()) {
    inHeader_ = false;
    // The blank line ends the header. Clearing inHeader_ before this call makes later lines count
    // as trailers until the next status line.
    headerEnded();
  } else if (const qsizetype colon = trimmed.indexOf(':'); colon > 0) {
    receiving_.addHeaderField(QString::fromLatin1(trimmed.left(colon).trimmed()),
                              QString::fromLatin1(trimmed.mid(colon + 1).trimmed()));
  }
}

void CurlTransfer::headerEnded() {
  long status = 0;
  curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200) return;  // interim answer such as "100 Continue"

  HttpResponse response = std::exchange(receiving_, HttpResponse());
  response.statusCode = static_cast<int>(status);
  const char* effectiveUrl = nullptr;
  curl_easy_getinfo(easy_, CURLINFO_EFFECTIVE_URL, &effectiveUrl);
  const QUrl currentUrl = effectiveUrl ? QUrl::fromEncoded(effectiveUrl) : QUrl();
  // libcurl follows every 3xx answer that names a Location.
  const QString location = response.valueForHeaderField("Location");
  if (status >= 300 && status < 400 && !location.isEmpty()) {
    const QUrl next = currentUrl.resolved(QUrl::fromEncoded(location.toUtf8()));
    // Credentials are judged before the request's own rule, which is not asked about an address
    // already refused. Neither refusal calls back; onHeader() sees the text and aborts.
    if (carriesCredentials_ && !RedirectPolicy::mayCarryCredentials(currentUrl, next)) {
      refusedRedirect_ =
          QStringLiteral("redirect to another site refused: the request carries the account's credentials");
      return;
    }
    if (redirectAllowed_ && !redirectAllowed_(next)) {
      refusedRedirect_ = QStringLiteral("redirect to %1 refused").arg(next.toDisplayString());
      return;
    }
    callbacks_.willRedirect();
    return;
  }
  if (effectiveUrl) response.url = currentUrl;
  callbacks_.didReceiveResponse(response);
}

}  // namespace kc
