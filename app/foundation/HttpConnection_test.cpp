/*
 * Exercises HttpConnection end to end against servers on the loopback interface, so outcomes come
 * from real sockets and not from mocks. Well-formed exchanges go through an httplib server running
 * on its own thread, while silence, stalls and cut connections come from LoopbackPeer scripts that
 * write raw bytes. Since request() blocks, most tests run it and then read error(), response() and
 * data() on the same thread; a second thread is needed to cancel a running request. Failures are
 * told apart by their UrlError code, and the long and short time-outs decide whether a time-out
 * can be among them.
 */
#include "HttpConnection.h"

#include <atomic>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

#include "RedirectPolicy.h"
#include "TestEnvironment.h"
#include "UnreachableNetwork.h"
#include "httptest/LoopbackPeer.h"
#include "httptest/SelfSignedCertificate.h"

namespace kc {
namespace {

using kc::testing::ClosedPort;
using kc::testing::LoopbackPeer;

// Long enough that a test waiting for anything but a time-out never meets one.
constexpr int kLongTimeoutSec = 60;
// One second keeps the time-out tests quick. A delay meant to outlast it must be clearly longer,
// as the 2500 ms pause in the slow body test is.
constexpr int kShortTimeoutSec = 1;

// Sets just the address; every other field keeps the default of UrlRequest, and tests that need a
// method, header fields or a redirect rule add them to the result.
UrlRequest requestFor(const std::string& url) {
  UrlRequest request;
  request.url = QUrl(QString::fromStdString(url));
  return request;
}

// The code of the failure that a GET of url ends with, or 0 when it succeeds.
int failureCodeOf(const std::string& url) {
  // The checks on domain and description are EXPECTs because a fatal ASSERT cannot be used in a
  // function that returns a value; the code is returned even if they fail.
  HttpConnection connection;
  connection.request(requestFor(url), kLongTimeoutSec);
  const std::optional<Error> error = connection.error();
  if (!error) return 0;
  EXPECT_EQ(error->domain, UrlError::kDomain);
  EXPECT_FALSE(error->description.isEmpty());
  return error->code;
}

// An HTTP(S) server on a loopback port the kernel picks, serving on a thread of its own.
template <typename Server>
class Serving {
 public:
  // The arguments go straight to the server's constructor: none for plain HTTP, the certificate
  // and key for HTTPS.
  template <typename... Args>
  explicit Serving(Args&&... args) : server_(std::forward<Args>(args)...) {
    // Binding comes before the thread starts, so port_ is already known to url() and is not
    // written while the other thread runs.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // stop() does nothing to a server that has not started running yet.
    while (!server_.is_running()) std::this_thread::yield();
  }
  // The thread sits in listen_after_bind() until stop() makes it return, so joining first would
  // block forever, and destroying the thread unjoined would terminate the program.
  ~Serving() {
    server_.stop();
    thread_.join();
  }
  Server& server() { return server_; }
  std::string url(const std::string& scheme, const std::string& path) const {
    return scheme + "://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  Server server_;
  int port_ = 0;
  std::thread thread_;
};

// Gives each test a fresh server that is already running when the test body starts. Handlers are
// therefore added to a live server, which works because no request is made to a path before its
// handler is in place.
class HttpServerTest : public ::testing::Test {
 protected:
  std::string url(const std::string& path) const { return serving_.url("http", path); }
  httplib::Server& server() { return serving_.server(); }

  Serving<httplib::Server> serving_;
};

TEST_F(HttpServerTest, HttpStatusIsNeverAnError) {
  struct Case {
    int status;
    std::string body;
  };
  // The list feeds both the handler and the checks. The 204 has an empty body, as that status
  // allows none, so the handler sets no content for it.
  const Case cases[] = {{200, "fine"}, {204, ""}, {404, "missing"}, {500, "broken"}, {503, "busy"}};
  server().Get(R"(/status/(\d+))", [&](const httplib::Request& request, httplib::Response& response) {
    response.status = std::stoi(request.matches[1]);
    for (const Case& c : cases)
      if (c.status == response.status && !c.body.empty()) response.set_content(c.body, "text/plain");
    response.set_header("X-Answer", "42");
  });

  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    const std::string address = url("/status/" + std::to_string(c.status));
    HttpConnection connection;
    connection.request(requestFor(address), kLongTimeoutSec);
    EXPECT_FALSE(connection.error().has_value());
    ASSERT_TRUE(connection.response().has_value());
    EXPECT_EQ(connection.response()->statusCode, c.status);
    EXPECT_EQ(connection.response()->url.toString().toStdString(), address);
    // The name is asked for in lower case although the server sends X-Answer, which checks that
    // header fields are found whatever their case.
    EXPECT_EQ(connection.response()->valueForHeaderField("x-answer"), "42");
    EXPECT_EQ(connection.data().toStdString(), c.body);
    EXPECT_TRUE(connection.termFlag());
  }
}

// The chain is /moved (301), /redirect (302), /final (200). Both redirects carry a body of their
// own, so text left over from either would show up in data() before "final body".
TEST_F(HttpServerTest, RedirectsEndWithTheFinalResponseAndOnlyItsBody) {
  server().Get("/moved", [](const httplib::Request&, httplib::Response& response) {
    response.status = 301;
    response.set_header("Location", "/redirect");
    response.set_content("first redirect's body", "text/plain");
  });
  server().Get("/redirect", [](const httplib::Request&, httplib::Response& response) {
    response.status = 302;
    response.set_header("Location", "/final");
    response.set_content("second redirect's body", "text/plain");
  });
  server().Get("/final", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("final body", "text/plain");
  });

  HttpConnection connection;
  connection.request(requestFor(url("/moved")), kLongTimeoutSec);

  EXPECT_FALSE(connection.error().has_value());
  ASSERT_TRUE(connection.response().has_value());
  EXPECT_EQ(connection.response()->statusCode, 200);
  EXPECT_EQ(connection.response()->url.path(), "/final");
  EXPECT_EQ(connection.data(), "final body");
}

TEST_F(HttpServerTest, AccountFieldsNeverFollowARedirectToAnotherSite) {
  Serving<httplib::Server> elsewhere;
  // Atomic because the handler counts on a thread of the server while the test reads the value on
  // its own.
  std::atomic<int> reachedElsewhere{0};
  elsewhere.server().Get("/collect", [&](const httplib::Request&, httplib::Response& response) {
    ++reachedElsewhere;
    response.set_content("collected", "text/plain");
  });
  std::string passwordSeen;
  server().Get("/webapi/login", [&](const httplib::Request&, httplib::Response& response) {
    response.status = 302;
    response.set_header("Location", elsewhere.url("http", "/collect"));
  });
  server().Get("/webapi/moved", [&](const httplib::Request&, httplib::Response& response) {
    response.status = 302;
    response.set_header("Location", "/webapi/here");
  });
  server().Get("/webapi/here", [&](const httplib::Request& request, httplib::Response& response) {
    passwordSeen = request.get_header_value("ussite_password");
    response.set_content("{}", "application/json");
  });

  UrlRequest login = requestFor(url("/webapi/login"));
  login.headerFields.insert("ussite_password", "secret");
  HttpConnection refused;
  refused.request(login, kLongTimeoutSec);
  ASSERT_TRUE(refused.error().has_value());
  EXPECT_EQ(refused.error()->code, UrlError::kBadServerResponse);
  // The error alone would not show when the redirect was stopped; the untouched counter shows that
  // the other server was not contacted at all.
  EXPECT_EQ(reachedElsewhere, 0) << "the password must not reach the other site";

  UrlRequest moved = requestFor(url("/webapi/moved"));
  moved.headerFields.insert("ussite_password", "secret");
  HttpConnection followed;
  followed.request(moved, kLongTimeoutSec);
  EXPECT_FALSE(followed.error().has_value());
  EXPECT_EQ(passwordSeen, "secret") << "within the same site the redirect is followed";

  // The same redirect without an account field succeeds, which proves that the other server works
  // and that the first request was refused because of its header field.
  HttpConnection plain;
  plain.request(requestFor(url("/webapi/login")), kLongTimeoutSec);
  EXPECT_FALSE(plain.error().has_value());
  EXPECT_EQ(plain.data(), "collected") << "a request without account fields follows anywhere";
}

// The request's own rule sees each redirect's absolute address before it is followed; a refused
// one ends the request before the address is reached.
TEST_F(HttpServerTest, TheRequestsOwnRuleDecidesWhereARedirectGoes) {
  Serving<httplib::Server> elsewhere;
  std::atomic<int> reachedElsewhere{0};
  elsewhere.server().Get("/file", [&](const httplib::Request&, httplib::Response& response) {
    ++reachedElsewhere;
    response.set_content("elsewhere", "text/plain");
  });
  server().Get("/away", [&](const httplib::Request&, httplib::Response& response) {
    response.status = 302;
    response.set_header("Location", elsewhere.url("http", "/file"));
  });
  server().Get("/near", [](const httplib::Request&, httplib::Response& response) {
    response.status = 302;
    response.set_header("Location", "/file");
  });
  server().Get("/file", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("here", "text/plain");
  });
  const QUrl site(QString::fromStdString(url("/")));
  // Records each address the rule is asked about, so the test can check what it was shown as well
  // as what came of its answer.
  std::vector<QUrl> asked;
  const auto sameSite = [&](const QUrl& next) {
    asked.push_back(next);
    return next.host() == site.host() && next.port() == site.port();
  };

  UrlRequest away = requestFor(url("/away"));
  away.redirectAllowed = sameSite;
  HttpConnection refused;
  refused.request(away, kLongTimeoutSec);
  ASSERT_TRUE(refused.error().has_value());
  EXPECT_EQ(refused.error()->code, UrlError::kBadServerResponse);
  EXPECT_EQ(reachedElsewhere, 0);
  // Comparing the whole list checks two things: the rule was asked exactly once, and about the
  // redirect's target, not about the address first requested.
  EXPECT_EQ(asked, std::vector<QUrl>{QUrl(QString::fromStdString(elsewhere.url("http", "/file")))});

  // Here the Location is just "/file". The rule needs a host and a port to compare, so the address
  // must be resolved against the request's own before the rule sees it.
  UrlRequest near = requestFor(url("/near"));
  near.redirectAllowed = sameSite;
  HttpConnection followed;
  followed.request(near, kLongTimeoutSec);
  EXPECT_FALSE(followed.error().has_value());
  EXPECT_EQ(followed.data(), "here");
  // The list now also holds the entry of the refused request, hence back() for the newest one.
  EXPECT_EQ(asked.back(), QUrl(QString::fromStdString(url("/file"))));
}

TEST(RedirectPolicyTest, CredentialsStayOnTheirSite) {
  struct Case {
    const char* from;
    const char* to;
    bool allowed;
  };
  // The second case is the same site written differently: host names ignore case and 443 is the
  // default port of https. A changed scheme is refused in both directions, even from http up to
  // https, as are another host and another port.
  for (const Case& c : {Case{"https://a.example/x", "https://a.example/y", true},
                        Case{"https://a.example/x", "https://A.EXAMPLE:443/y", true},
                        Case{"https://a.example/x", "http://a.example/y", false},
                        Case{"https://a.example/x", "https://b.example/y", false},
                        Case{"https://a.example/x", "https://a.example:8443/y", false},
                        Case{"http://a.example/x", "https://a.example/y", false}})
    EXPECT_EQ(RedirectPolicy::mayCarryCredentials(QUrl(c.from), QUrl(c.to)), c.allowed)
        << c.from << " -> " << c.to;
  // Given in upper case, while the requests in these tests send such fields in lower case; the
  // spelling must make no difference.
  EXPECT_TRUE(RedirectPolicy::isCredentialField("USSITE_AUTHKEY"));
  EXPECT_FALSE(RedirectPolicy::isCredentialField("Content-Type"));
}

TEST_F(HttpServerTest, SendsTheMethodHeaderFieldsAndBodyAsGiven) {
  // Puts what the server received on one line, separated by bars, so a missing part shows as a
  // gap. A GET without a body gives "GET|key-1|text/plain|" with nothing after the last bar.
  const auto echo = [](const httplib::Request& request, httplib::Response& response) {
    response.set_content(request.method + "|" + request.get_header_value("ussite_authkey") + "|" +
                             request.get_header_value("Content-Type") + "|" + request.body,
                         "text/plain");
  };
  server().Get("/echo", echo);
  server().Post("/echo", echo);
  server().Put("/echo", echo);

  struct Case {
    QByteArray method;
    QByteArray body;
    std::string expected;
  };
  const Case cases[] = {
      {"GET", "", "GET|key-1|text/plain|"},
      {"POST", "a=1&b=2", "POST|key-1|text/plain|a=1&b=2"},
      {"PUT", "replacement", "PUT|key-1|text/plain|replacement"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method.toStdString());
    UrlRequest request = requestFor(url("/echo"));
    request.httpMethod = c.method;
    request.httpBody = c.body;
    // Set for the POST as well, where curl by default announces a form; the expected text/plain
    // shows that the request's own value is the one sent.
    request.setValue("text/plain", "Content-Type");
    request.setValue("key-1", "ussite_authkey");
    HttpConnection connection;
    connection.request(request, kLongTimeoutSec);
    EXPECT_FALSE(connection.error().has_value());
    EXPECT_EQ(connection.data().toStdString(), c.expected);
  }
}

TEST_F(HttpServerTest, CancelOutsideTheRequestsRun) {
  server().Get("/ok", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("ok", "text/plain");
  });

  HttpConnection finished;
  finished.request(requestFor(url("/ok")), kLongTimeoutSec);
  // By now the transfer has been dropped and the loop has ended, so the cancel finds nothing to
  // wake and raises a flag that is not read again.
  finished.cancel();
  EXPECT_FALSE(finished.error().has_value()) << "a cancel after the end changes nothing";
  EXPECT_EQ(finished.data(), "ok");

  HttpConnection cancelledEarly;
  // There is no thread and no transfer yet. The flag survives because the request's thread does
  // not clear it, and the loop acts on it before the first pass.
  cancelledEarly.cancel();
  cancelledEarly.request(requestFor(url("/ok")), kLongTimeoutSec);
  ASSERT_TRUE(cancelledEarly.error().has_value()) << "a cancel before the start is not lost";
  EXPECT_EQ(cancelledEarly.error()->code, UrlError::kCancelled);
}

TEST_F(HttpServerTest, LoopbackIsReachedWithoutTheEnvironmentsProxy) {
  server().Get("/ok", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("ok", "text/plain");
  });
  // Nothing listens on the proxy's port, so a request sent through the proxy would fail instead of
  // returning 0.
  ClosedPort proxy;
  kc::testing::ScopedEnv httpProxy("http_proxy", proxy.url());
  // Names an unrelated host, so that reaching loopback directly cannot be owed to an exemption in
  // the environment.
  kc::testing::ScopedEnv noProxy("no_proxy", "example.org");
  EXPECT_EQ(failureCodeOf(url("/ok")), 0);
}

// Holds the caller before its wait until the request's thread has ended.
class LateWaitingConnection : public HttpConnection {
 protected:
  void willWait() override {
    while (!termFlag()) std::this_thread::yield();
    // The thread still drops its connection and sets the done flag after termFlag.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
};

// By the time the caller starts to wait, the notification has already gone out. A wait that did
// not look at the done flag first would hang here.
TEST_F(HttpServerTest, RequestEndingBeforeTheCallerWaitsIsNotMissed) {
  server().Get("/ok", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("ok", "text/plain");
  });
  LateWaitingConnection connection;
  connection.request(requestFor(url("/ok")), kLongTimeoutSec);
  EXPECT_FALSE(connection.error().has_value());
  EXPECT_EQ(connection.data(), "ok");
}

TEST(HttpConnectionTest, NoResponseWithinTheTimeOutGivesTimedOut) {
  // "/start" is redirected to "/silent": a redirect is not yet the response the time-out waits for.
  LoopbackPeer peer([](LoopbackPeer::Connection& connection) {
    // The loop lets the follow-up to the redirect arrive on the same connection: /start is
    // answered and the next read gets /silent, which ends the loop. For the /silent case the first
    // read ends it.
    while (connection.readRequest().find("GET /start ") == 0)
      connection.send("HTTP/1.1 302 Found\r\nLocation: /silent\r\nContent-Length: 0\r\n\r\n");
    // The connection stays open without an answer; closing it would give a lost connection instead
    // of a time-out.
    connection.holdOpen();
  });
  for (const std::string path : {"/silent", "/start"}) {
    SCOPED_TRACE(path);
    HttpConnection connection;
    connection.request(requestFor(peer.url(path)), kShortTimeoutSec);
    ASSERT_TRUE(connection.error().has_value());
    EXPECT_EQ(connection.error()->code, UrlError::kTimedOut);
    EXPECT_EQ(connection.error()->domain, UrlError::kDomain);
    EXPECT_TRUE(connection.data().isEmpty());
    // For /start a 302 did arrive, but a followed redirect is not stored as the response, so both
    // paths end the same way.
    EXPECT_FALSE(connection.response().has_value());
  }
}

TEST(HttpConnectionTest, SlowBodyAfterAPromptHeaderIsNeverTimedOut) {
  LoopbackPeer peer([](LoopbackPeer::Connection& connection) {
    connection.readRequest();
    // The header and the first chunk go out together, so the time-out is cleared well within its
    // second. Each chunk is preceded by its length: 5 for "first", 6 for "second", and 0 for the
    // end.
    connection.send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nfirst\r\n");
    // Two and a half times the time-out, so a limit that still covered the body would end the
    // request during the pause.
    connection.pause(std::chrono::milliseconds(2500));
    // A trailer field after the last chunk leaves the response and its body alone.
    connection.send("6\r\nsecond\r\n0\r\nX-Checksum: 1234\r\n\r\n");
  });
  HttpConnection connection;
  connection.request(requestFor(peer.url()), kShortTimeoutSec);
  EXPECT_FALSE(connection.error().has_value());
  ASSERT_TRUE(connection.response().has_value());
  EXPECT_EQ(connection.response()->statusCode, 200);
  EXPECT_EQ(connection.data(), "firstsecond");
}

TEST(HttpConnectionTest, BrokenConnectionsKeepTheirOwnCode) {
  // The three peers break off at successive stages: before reading the request, after reading it,
  // and in the middle of the body.
  LoopbackPeer closesAtOnce([](LoopbackPeer::Connection&) {});
  LoopbackPeer closesAfterTheRequest([](LoopbackPeer::Connection& connection) { connection.readRequest(); });
  LoopbackPeer cutsTheBodyShort([](LoopbackPeer::Connection& connection) {
    connection.readRequest();
    // The header promises 100 bytes and 10 follow, so the close leaves 90 missing. The request
    // must fail although a 200 has already been received.
    connection.send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly ten b");
  });
  // Nothing accepts a connection here, so this failure has a code different from that of a
  // connection that was made and then lost.
  ClosedPort closedPort;

  struct Case {
    const char* name;
    std::string url;
    int code;
  };
  const Case cases[] = {
      {"closed at once", closesAtOnce.url(), UrlError::kNetworkConnectionLost},
      {"closed after the request", closesAfterTheRequest.url(), UrlError::kNetworkConnectionLost},
      {"body cut short", cutsTheBodyShort.url(), UrlError::kNetworkConnectionLost},
      {"closed port", closedPort.url(), UrlError::kCannotConnectToHost},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(failureCodeOf(c.url), c.code);
  }
}

TEST(HttpConnectionTest, CancelFromAThirdThreadEndsTheRequest) {
  LoopbackPeer silent([](LoopbackPeer::Connection& connection) {
    connection.readRequest();
    connection.holdOpen();
  });
  LoopbackPeer bodyStalls([](LoopbackPeer::Connection& connection) {
    connection.readRequest();
    connection.send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nstart");
    // The header has cleared the time-out and 95 of the 100 bytes are still to come, so nothing
    // but the cancel can end this request soon.
    connection.holdOpen();
  });

  struct Case {
    const char* name;
    std::string url;
    // Blocks the cancelling thread until the request has reached the stage named by the case;
    // cancelling earlier would test a cancel before the start instead.
    std::function<void(HttpConnection&)> waitUntilUnderway;
  };
  const Case cases[] = {
      {"waiting for the response", silent.url(), [&](HttpConnection&) { silent.waitForRequests(1); }},
      {"receiving the body", bodyStalls.url(),
       [](HttpConnection& connection) {
         while (connection.data().isEmpty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HttpConnection connection;
    // A thread of its own is needed because request() holds the test's thread until the request
    // has ended. It uses connection by reference and is joined before connection goes out of
    // scope.
    std::thread canceller([&] {
      c.waitUntilUnderway(connection);
      connection.cancel();
    });
    connection.request(requestFor(c.url), kLongTimeoutSec);
    // Joined before the ASSERT, which leaves the test when it fails; destroying a thread that is
    // still joinable would end the whole program.
    canceller.join();
    ASSERT_TRUE(connection.error().has_value());
    EXPECT_EQ(connection.error()->code, UrlError::kCancelled);
  }
}

TEST(HttpConnectionTest, RequestsThatCannotBeSentFailAtOnce) {
  ClosedPort unused;
  struct Case {
    std::string url;
    int code;
  };
  // The ftp address is well formed but its scheme is not served, so it gets a code of its own,
  // apart from addresses no connection can be created for.
  const Case cases[] = {
      {"", UrlError::kConnectionNotCreated},
      {"no scheme at all", UrlError::kConnectionNotCreated},
      {"http://", UrlError::kConnectionNotCreated},
      {"ftp://127.0.0.1/file", UrlError::kUnsupportedURL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(failureCodeOf(c.url), c.code);
  }

  // The first request fails because the port is closed, with a different code, so the code checked
  // at the end can only come from the second call.
  HttpConnection used;
  used.request(requestFor(unused.url()), kLongTimeoutSec);
  used.request(requestFor(unused.url()), kLongTimeoutSec);
  ASSERT_TRUE(used.error().has_value());
  EXPECT_EQ(used.error()->code, UrlError::kConnectionNotCreated) << "one object serves one request";
}

TEST(HttpConnectionTest, UnreachableNetworkGivesNotConnectedToInternet) {
  const char* address = kc::testing::kUnreachableAddress;
  // The outcome depends on the machine's routes, so the test is skipped where the address can be
  // reached.
  if (!kc::testing::NetworkIsUnreachable()) GTEST_SKIP() << "this system can reach " << address;
  // The asterisk makes curl bypass proxies for every host; otherwise a proxy set in the
  // environment could take the request and change the failure.
  kc::testing::ScopedEnv noProxy("no_proxy", "*");
  EXPECT_EQ(failureCodeOf(std::string("http://") + address + "/"), UrlError::kNotConnectedToInternet);
}

// The certificate is signed with its own key, so no list of authorities leads to it, and the
// request must end during the TLS handshake.
TEST(HttpConnectionTest, CertificateNoAuthorityVouchesForIsRefused) {
  kc::testing::SelfSignedCertificate certificate;
  Serving<httplib::SSLServer> serving(certificate.certificate(), certificate.key());
  serving.server().Get("/", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("secret", "text/plain");
  });
  HttpConnection connection;
  connection.request(requestFor(serving.url("https", "/")), kLongTimeoutSec);
  ASSERT_TRUE(connection.error().has_value());
  // Untrusted, or a failed secure connection where the machine has no list of authorities.
  EXPECT_TRUE(connection.error()->code == UrlError::kServerCertificateUntrusted ||
              connection.error()->code == UrlError::kSecureConnectionFailed)
      << connection.error()->code;
  // The handler would answer "secret"; an empty body shows that nothing was taken from the server
  // after its certificate was refused.
  EXPECT_TRUE(connection.data().isEmpty());
}

}  // namespace
}  // namespace kc
