/*
 * Tests the fake account web server over real HTTP, with a client in the same process. The fixture
 * starts a server on a free port, and its Login() and Call() helpers turn a request into parsed
 * JSON. Tests change the server through its handler's profile or its fault queue, then check the
 * reply and in places the request log. Each login voids the key before it, so a test has to use
 * the key from its latest login. The last test runs a whole FakeCloud instead, to check that its
 * servers name each other correctly.
 */
#include "AccountWebServer.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <jansson.h>

#include <cstdio>
#include <fstream>
#include <memory>

#include "ClientPackage.h"
#include "FakeCloud.h"
#include "Tokens.h"

namespace fakecloud {
namespace {

using JsonPtr = std::unique_ptr<json_t, decltype(&json_decref)>;

// Text that is not JSON gives a null pointer, which the readers below accept: jansson's getters
// return null or 0 for it.
JsonPtr Parse(const std::string& text) { return JsonPtr(json_loads(text.c_str(), 0, nullptr), &json_decref); }

std::string Text(json_t* object, const char* key) {
  // A missing or non-string member yields null, from which a std::string must not be built. Text()
  // therefore reads absent and empty alike; tests that need to tell them apart ask
  // json_object_get() directly.
  const char* value = json_string_value(json_object_get(object, key));
  return value ? value : "";
}

long long Integer(json_t* object, const char* key) {
  // A missing or non-integer member reads as 0, which differs from the status values expected in
  // these tests, so a failed call cannot pass as a success.
  return json_integer_value(json_object_get(object, key));
}

// The member order matters. The server keeps a reference to the model, and the client needs the
// port of a started server, so they are built as model, server, client and destroyed in reverse.
class AccountWebServerTest : public ::testing::Test {
 protected:
  // StartServer() may be called in the initializer list because server is declared before client
  // and is already built.
  AccountWebServerTest() : server(model), client("127.0.0.1", StartServer()) {}

  int StartServer() {
    // EXPECT, not ASSERT, because a fatal assertion can only be used in a function returning void.
    EXPECT_TRUE(server.Start());
    return server.Port();
  }

  // GETs /webapi/<call> with the header fields; the parsed body (null when not JSON or no answer).
  JsonPtr Call(const std::string& call, const httplib::Headers& fields) {
    httplib::Result result = client.Get(("/webapi/" + call).c_str(), fields);
    // A result without a response means the connection failed or was dropped.
    if (!result) return JsonPtr(nullptr, &json_decref);
    return Parse(result->body);
  }

  std::string Login(httplib::Headers extra = {}) {
    // Adds the credentials to the caller's fields, so a test passes only what is special to it,
    // such as a device id.
    extra.insert({{"ussite_email", "kcuser"}, {"ussite_password", "kcpass"}});
    JsonPtr reply = Call("login", extra);
    EXPECT_EQ(Integer(reply.get(), "status"), 1);
    return Text(reply.get(), "authKey");
  }

  AccountModel model{24680, "kcuser"};
  AccountWebServer server;
  httplib::Client client;
};

TEST_F(AccountWebServerTest, EachLoginIssuesAKeyThatReplacesThePreviousOne) {
  const std::string first = Login();
  // The mixed-case field names here and below check that the server matches names without regard
  // to case.
  const std::string second = Login({{"USSITE_DeviceId", "DV1"}});
  ASSERT_FALSE(first.empty());
  EXPECT_NE(first, second);

  // The first key was valid until the second login replaced it, so 104 here shows the replacement
  // and not a malformed key.
  EXPECT_EQ(Integer(Call("getSecretKey", {{"ussite_authkey", first}}).get(), "status"), 104);
  JsonPtr secret = Call("getSecretKey", {{"Ussite_AuthKey", second}});
  EXPECT_EQ(Integer(secret.get(), "status"), 1);
  EXPECT_EQ(Text(secret.get(), "secretKey"), server.Handler().Profile().secretKey);

  EXPECT_EQ(Integer(Call("logout", {{"ussite_authkey", second}}).get(), "status"), 1);
  // The same key that was just answered 1 is refused once the logout has cleared it.
  EXPECT_EQ(Integer(Call("getSecretKey", {{"ussite_authkey", second}}).get(), "status"), 104);
  EXPECT_EQ(
      Integer(Call("login", {{"ussite_email", "kcuser"}, {"ussite_password", "wrong"}}).get(), "status"),
      AccountWebHandler::kBadCredentials);
}

TEST_F(AccountWebServerTest, LoginIssuesADeviceIdOnlyToARequestWithoutOne) {
  JsonPtr fresh = Call(
      "login",
      {{"ussite_email", "kcuser"}, {"ussite_password", "kcpass"}, {"ussite_serialno", "0123abcd-kcuser"}});
  const std::string deviceId = Text(fresh.get(), "deviceId");
  ASSERT_FALSE(deviceId.empty());
  JsonPtr known = Call(
      "login", {{"ussite_email", "kcuser"}, {"ussite_password", "kcpass"}, {"ussite_deviceid", deviceId}});
  // Checks that the member is absent, not merely empty, since the request already carried a device
  // id.
  EXPECT_EQ(json_object_get(known.get(), "deviceId"), nullptr);

  // Uses the key of the second login; the one in fresh is no longer valid.
  JsonPtr name = Call("getDeviceName",
                      {{"ussite_authkey", Text(known.get(), "authKey")}, {"ussite_deviceid", deviceId}});
  EXPECT_EQ(Text(name.get(), "deviceName"), "0123abcd-kcuser") << "named as the client tells its machine";
  EXPECT_EQ(Integer(Call("getDeviceName",
                         {{"ussite_authkey", Text(known.get(), "authKey")}, {"ussite_deviceid", "XX"}})
                        .get(),
                    "status"),
            AccountWebHandler::kUnknownDevice);
}

// A new device's name comes from what the client sends, kept to printable text of a length a
// device list shows; a profile's fixed name wins.
TEST_F(AccountWebServerTest, ANewDeviceIsNamedFromTheSerialNumberItSends) {
  // Traced through the cases: the tab and the two bytes above ASCII are dropped, leaving "abcd";
  // 100 characters are cut to 64; and a serial number with nothing printable falls back to
  // "Computer", as a missing one does. The literal with the tab is split because "\xa9" followed
  // by "cd" would be read as one longer hex escape.
  const struct {
    const char* fixedName;
    std::string serialNo;  // empty: the field is not sent
    std::string name;
  } cases[] = {
      {"", "0123abcd-kcuser", "0123abcd-kcuser"},
      {"", "-kcuser", "-kcuser"},
      {"",
       "ab\t\xc3\xa9"
       "cd",
       "abcd"},
      {"", std::string(100, 'x'), std::string(64, 'x')},
      {"", "", "Computer"},
      {"", "\xc3\xa9", "Computer"},
      {"Desk", "0123abcd-kcuser", "Desk"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.serialNo);
    server.Handler().UpdateProfile([&c](AccountProfile& p) { p.newDeviceName = c.fixedName; });
    // No device id is sent, so each login registers a new device and the name is worked out afresh
    // for each case.
    httplib::Headers fields{{"ussite_email", "kcuser"}, {"ussite_password", "kcpass"}};
    if (!c.serialNo.empty()) fields.insert({"ussite_serialno", c.serialNo});
    JsonPtr login = Call("login", fields);
    JsonPtr name = Call("getDeviceName", {{"ussite_authkey", Text(login.get(), "authKey")},
                                          {"ussite_deviceid", Text(login.get(), "deviceId")}});
    EXPECT_EQ(Text(name.get(), "deviceName"), c.name);
  }
}

TEST_F(AccountWebServerTest, StorageTicketCarriesWhatTheMetadataServerAccepts) {
  // The handler hands this text out as it stands, so the ports need no server behind them.
  server.Handler().SetServerInfo([] { return std::string("127.0.0.1|4102|127.0.0.1|257"); });
  JsonPtr reply = Call("getStorageTicket", {{"ussite_authkey", Login()}});
  ASSERT_EQ(Integer(reply.get(), "status"), 1);
  EXPECT_EQ(Integer(reply.get(), "storageType"), 1);
  // The model's code 24680 comes as text here and as a number inside the decoded snack below; the
  // two must agree.
  EXPECT_EQ(Text(reply.get(), "ccode"), "24680");
  EXPECT_EQ(Text(reply.get(), "serverInfo"), "127.0.0.1|4102|127.0.0.1|257");
  // Asks the shared model whether it knows the ticket, so a ticket that merely looks well formed
  // would fail.
  EXPECT_TRUE(model.IsTicketValid(Text(reply.get(), "ticket")));
  std::optional<Snack> snack = DecodeSnack(Text(reply.get(), "snack"));
  ASSERT_TRUE(snack);
  EXPECT_EQ(snack->code, 24680u);
}

TEST_F(AccountWebServerTest, ScriptedFaultsHitTheNamedCallInOrder) {
  const std::string key = Login();
  // The four faults queue up for one call and are used one per request, so the requests below must
  // keep this order.
  server.FailNext("getContractInfo", AccountFault::Status(106));
  server.FailNext("getContractInfo", AccountFault::NotJson());
  server.FailNext("getContractInfo", AccountFault::NoStatus(500));
  server.FailNext("getContractInfo", AccountFault::Drop());

  EXPECT_EQ(Integer(Call("getContractInfo", {{"ussite_authkey", key}}).get(), "status"), 106);
  // Uses the client directly because Call() would reduce an HTML page to a null pointer and hide
  // its text.
  httplib::Result page = client.Get("/webapi/getContractInfo", {{"ussite_authkey", key}});
  ASSERT_TRUE(page);
  EXPECT_EQ(page->body.rfind("<html>", 0), 0u) << page->body;
  httplib::Result noStatus = client.Get("/webapi/getContractInfo", {{"ussite_authkey", key}});
  ASSERT_TRUE(noStatus);
  EXPECT_EQ(noStatus->status, 500);
  EXPECT_EQ(json_object_get(Parse(noStatus->body).get(), "status"), nullptr);
  // The dropped connection leaves the client with no response at all, not with an error status.
  EXPECT_FALSE(client.Get("/webapi/getContractInfo", {{"ussite_authkey", key}}));
  // The queue is now empty, so the call is answered normally again with the same key.
  JsonPtr normal = Call("getContractInfo", {{"ussite_authkey", key}});
  EXPECT_EQ(Integer(normal.get(), "status"), 1);
  EXPECT_EQ(Text(normal.get(), "cloudPlanName"), "Kestrum Cloud 50GB");
  // Other calls are not touched by the script.
  EXPECT_EQ(Integer(Call("getSecretKey", {{"ussite_authkey", key}}).get(), "status"), 1);

  std::vector<AccountRequest> logged = server.RequestsOf("getContractInfo");
  // Four faulted requests and the normal one: a request whose connection was dropped is logged
  // too, with its fields but no status.
  ASSERT_EQ(logged.size(), 5u);
  EXPECT_EQ(logged[0].status, 106);
  EXPECT_EQ(logged[1].status, std::nullopt);
  EXPECT_EQ(logged[3].status, std::nullopt);
  EXPECT_EQ(logged[4].status, 1);
  EXPECT_EQ(logged[3].fields.at("ussite_authkey"), key);
}

TEST_F(AccountWebServerTest, ServesTheProbeAndTheTermsAndRefusesUnknownCalls) {
  httplib::Result probe = client.Get("/netcheck.txt");
  ASSERT_TRUE(probe);
  EXPECT_EQ(probe->body.rfind("kestrumcloud", 0), 0u);
  // The character outside ASCII shows that the UTF-8 bytes arrive unchanged.
  server.Handler().UpdateProfile([](AccountProfile& profile) { profile.termsText = "Terms \xE2\x9C\x93\n"; });
  httplib::Result terms = client.Get("/kestrumcloud/agreement.txt");
  ASSERT_TRUE(terms);
  EXPECT_EQ(terms->body, "Terms \xE2\x9C\x93\n");
  // The name fits the route's pattern of letters, so the request reaches the handler and the 404
  // comes from its having no such call.
  httplib::Result unknown = client.Get("/webapi/noSuchCall");
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->status, 404);
}

// An installer path of the profile is answered as an address on this server, which serves the
// installer there; a full address is answered as it stands.
TEST_F(AccountWebServerTest, OffersTheClientInstallerItServes) {
  server.Handler().UpdateProfile([](AccountProfile& profile) {
    profile.clientVersion = "1.1.0";
    profile.clientUrl = "/client/kestrum-cloud_1.1.0_amd64.deb";
    profile.clientInstaller = "installer bytes";
  });
  const std::string key = Login();
  JsonPtr offer = Call("checkClientVersion", {{"ussite_authkey", key}});
  EXPECT_EQ(Text(offer.get(), "version"), "1.1.0");
  // The profile holds only a path; the site address that Start() gave the handler is put before
  // it.
  EXPECT_EQ(Text(offer.get(), "url"), server.Url() + "/client/kestrum-cloud_1.1.0_amd64.deb");
  httplib::Result installer = client.Get("/client/kestrum-cloud_1.1.0_amd64.deb");
  ASSERT_TRUE(installer);
  EXPECT_EQ(installer->status, 200);
  EXPECT_EQ(installer->body, "installer bytes");
  // Requests outside the web API are counted under their path.
  EXPECT_EQ(server.CountOf("/client/kestrum-cloud_1.1.0_amd64.deb"), 1u);

  server.Handler().UpdateProfile(
      [](AccountProfile& profile) { profile.clientUrl = "http://elsewhere/x.deb"; });
  offer = Call("checkClientVersion", {{"ussite_authkey", key}});
  EXPECT_EQ(Text(offer.get(), "url"), "http://elsewhere/x.deb");
}

// What dpkg-deb prints for the fields of the archive's control file, or its failure.
std::string DpkgDebFields(const std::string& archive) {
  const std::string path = ::testing::TempDir() + "fakecloud-client.deb";
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // dpkg-deb reads it.
  std::ofstream(path, std::ios::binary) << archive;
  std::string output;
  // 2>&1 brings error messages into the output, so a failed comparison shows why dpkg-deb refused
  // the archive.
  if (FILE* pipe = popen(("dpkg-deb --field " + path + " Package Version Architecture 2>&1").c_str(), "r")) {
    char buffer[256];
    while (const std::size_t read = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, read);
    // A non-zero exit puts "failed: " in front, so output from a failed run cannot equal the
    // expected fields.
    if (pclose(pipe) != 0) output = "failed: " + output;
  }
  std::remove(path.c_str());
  return output;
}

// Unless a profile names other bytes, the installer is a real package of the client at the
// offered version, and the offer carries its digest.
TEST_F(AccountWebServerTest, ByDefaultServesAPackageOfTheOfferedVersionWithItsDigest) {
  // Tries the package builder by itself first, with another name and version, to show that neither
  // is fixed.
  EXPECT_EQ(DpkgDebFields(SmallDebianPackage("other", "0.1")),
            "Package: other\nVersion: 0.1\nArchitecture: amd64\n");
  // Leaves clientInstaller alone, so the served bytes are the package built for version 2.0.0.
  server.Handler().UpdateProfile([](AccountProfile& profile) {
    profile.clientVersion = "2.0.0";
    profile.clientUrl = "/client/kestrum-cloud_2.0.0_amd64.deb";
  });
  const std::string key = Login();
  JsonPtr offer = Call("checkClientVersion", {{"ussite_authkey", key}});
  httplib::Result installer = client.Get("/client/kestrum-cloud_2.0.0_amd64.deb");
  ASSERT_TRUE(installer);
  EXPECT_EQ(DpkgDebFields(installer->body), "Package: kestrum-cloud\nVersion: 2.0.0\nArchitecture: amd64\n");
  EXPECT_EQ(Text(offer.get(), "sha256"), ClientInstallerSha256(server.Handler().Profile()));
  // A SHA-256 digest is 32 bytes, hence 64 characters in hexadecimal.
  EXPECT_EQ(Text(offer.get(), "sha256").size(), 64u);

  server.Handler().UpdateProfile([](AccountProfile& profile) { profile.clientSha256 = ""; });
  offer = Call("checkClientVersion", {{"ussite_authkey", key}});
  // The member must be missing altogether; Text() could not tell that from an empty digest.
  EXPECT_EQ(json_object_get(offer.get(), "sha256"), nullptr);
}

TEST(FakeCloudAccountTest, StorageTicketNamesTheFileOpenAndMetadataServersOfTheSameFake) {
  FakeCloud cloud;
  ASSERT_TRUE(cloud.Start());
  httplib::Client client("127.0.0.1", cloud.Account().Port());
  httplib::Result login =
      client.Get("/webapi/login", {{"ussite_email", "kcuser"}, {"ussite_password", "kcpass"}});
  ASSERT_TRUE(login);
  // Takes the key from the handler instead of parsing the login reply; it is the key that login
  // just issued.
  httplib::Result ticket =
      client.Get("/webapi/getStorageTicket", {{"ussite_authkey", cloud.Account().Handler().AuthKey()}});
  ASSERT_TRUE(ticket);
  // The file-open server comes first and the metadata server second. The ports are read from the
  // running servers, so a swapped pair or a fixed number would show up here.
  EXPECT_EQ(
      Text(Parse(ticket->body).get(), "serverInfo"),
      "127.0.0.1|" + std::to_string(cloud.Ufr().Port()) + "|127.0.0.1|" + std::to_string(cloud.Udm().Port()));
}

}  // namespace
}  // namespace fakecloud
