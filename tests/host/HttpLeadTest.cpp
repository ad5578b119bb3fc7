// SPDX-License-Identifier: MIT
// Origins that are led elsewhere over TLS, and credentials that are not.
#include "host/Client.h"
#include "support/TlsFront.h"
#include "whost/HttpEvents.h"

#include <curl/curl.h>

using namespace test;
using ::testing::AllOf;
using ::testing::Each;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

namespace {

constexpr char ENDPOINT[] = "http://openapi.kinloom.example";

/// The endpoint, led to photos.example, which is a server of the test's behind TLS; other.example is one without.
class HttpLead : public HttpTest {
protected:
    HttpLead() : front(server.port(), authority.issue())
    {
        writeFile(dir.file("ca.pem"), authority.certificate());
        options([&](HttpOptions& o) {
            o.caFile = dir.file("ca.pem");
            o.leadTo = {ENDPOINT + ("=" + service())};
            o.connectTo = {"photos.example::127.0.0.1:" + std::to_string(front.port()),
                           "::127.0.0.1:" + std::to_string(other.port())};
        });
        HttpEvents events;
        events.ended = [this](const HttpExchange& exchange) { cause = exchange.explained ? exchange.cause : ""; };
        events.unencrypted = [this](const HttpPlainRequest& request) { plain.push_back(request); };
        setHttpEvents(events);
    }
    ~HttpLead() override { setHttpEvents({}); }

    std::string service() const { return front.url("photos.example"); }
    static RawReply to(const std::string& location) { return RawReply::status(302, "moved", {"Location: " + location}); }
    const HttpHeader own = header({{"Authorization", "secret"}, {"DATE", "d"}});

    TempDir dir;
    Authority authority;
    RawServer other;
    TlsFront front;
    // Written on the worker before each request's completion.
    std::string cause;
    std::vector<HttpPlainRequest> plain;
};

TEST_F(HttpLead, GoesOverTlsUnderTheServicesName)
{
    server.reply(RawReply::ok("sealed"));
    const Outcome outcome = get(std::string(ENDPOINT) + "/openapi/x?y=z", own);
    EXPECT_EQ(outcome.status, SESSION_DONE);
    EXPECT_EQ(outcome.payload, "sealed");
    EXPECT_EQ(server.last().line(), "GET /openapi/x?y=z HTTP/1.1");
    EXPECT_EQ(server.last().field("Host"), " photos.example:" + std::to_string(front.port()));
    EXPECT_EQ(server.last().field("Authorization"), " secret");
    EXPECT_THAT(front.names(), Each("photos.example"));
    EXPECT_EQ(other.connectionCount(), 0U);
}

TEST_F(HttpLead, TakesEveryKindOfRequestAlong)
{
    EXPECT_EQ(post(std::string(ENDPOINT) + "/post", "a=b").status, SESSION_DONE);
    EXPECT_EQ(server.last().body, "a=b");
    HttpRequest executed(HTTP_REQUEST_POST, std::string(ENDPOINT) + "/slot", own, "c=d", nullptr, nullptr);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(executed.execute(), 0);
    EXPECT_EQ(server.last().body, "c=d");
    server.reply(RawReply::ok("file"));
    EXPECT_EQ(download(std::string(ENDPOINT) + "/media", dir.file("media")).status, SESSION_DONE);
    EXPECT_EQ(readFile(dir.file("media")), "file");

    // As the plugin uploads.
    curl_httppost* first = nullptr;
    curl_httppost* last = nullptr;
    writeFile(dir.file("photo.jpg"), "a photo");
    curl_formadd(&first, &last, CURLFORM_COPYNAME, "filename", CURLFORM_FILE, dir.file("photo.jpg").c_str(), CURLFORM_END);
    HttpRequest* const upload = makePost(std::string(ENDPOINT) + "/upload", "", own);
    curl_easy_setopt(upload->getHandle(), CURLOPT_POSTFIELDS, "");
    upload->setFormPost(first);
    EXPECT_EQ(run(upload).status, SESSION_DONE);
    EXPECT_THAT(server.last().body, HasSubstr("a photo"));
    EXPECT_EQ(server.requestCount(), 5U);
    EXPECT_EQ(other.connectionCount(), 0U);
}

TEST_F(HttpLead, KnowsTheOriginInOtherWords)
{
    for (const char* url :
         {"HTTP://OpenAPI.kinloom.example:80/x", "http://openapi.kinloom.example:080/x", "http://openapi.kinloom.example?x"})
        EXPECT_EQ(get(url).status, SESSION_DONE) << url;
    EXPECT_EQ(server.requestCount(), 3U);
    EXPECT_EQ(server.last().target(), "/?x");
}

TEST_F(HttpLead, LeadsNoOtherOrigin)
{
    for (const char* url : {"http://openapi.kinloom.example:8080/x", "http://sub.openapi.kinloom.example/x",
                            "http://openapi.kinloom.example.net/x", "http://media.example/x"})
        EXPECT_EQ(get(url).status, SESSION_DONE) << url;
    EXPECT_EQ(other.requestCount(), 4U);
    EXPECT_EQ(server.requestCount(), 0U);
}

TEST_F(HttpLead, LeadsRedirectsAndKeepsTheFieldsThere)
{
    for (const std::string& location : {std::string(ENDPOINT) + "/there", service() + "/there", std::string("/there")}) {
        server.reply(to(location));
        EXPECT_EQ(get(std::string(ENDPOINT) + "/here", own).status, SESSION_DONE) << location;
        EXPECT_EQ(server.last().target(), "/there") << location;
        EXPECT_TRUE(server.last().has("Authorization")) << location;
    }
    other.reply(to(std::string(ENDPOINT) + "/there"));
    EXPECT_EQ(get("http://media.example/", header({{"DATE", "d"}})).status, SESSION_DONE);
    EXPECT_EQ(server.last().target(), "/there");
    EXPECT_FALSE(server.last().has("DATE")) << "another host's fields";
}

TEST_F(HttpLead, NeverFollowsFromTlsToPlainHttp)
{
    for (const std::string& location :
         {std::string("http://media.example/x"), "http://photos.example:" + std::to_string(front.port()) + "/x",
          std::string("http://photos.example/x")}) {
        server.reply(to(location));
        EXPECT_EQ(get(std::string(ENDPOINT) + "/here", own).status, SESSION_PROTOCOL_ERROR) << location;
        EXPECT_THAT(cause, HasSubstr("not encrypted")) << location;
        EXPECT_THAT(cause, HasSubstr(location.substr(0, location.rfind('/')))) << location;
    }
    EXPECT_EQ(other.connectionCount(), 0U);
}

TEST_F(HttpLead, TakesNoCredentialsOutOfTlsWhateverAddressTheServiceGave)
{
    const std::string photo = dir.file("photo.jpg");
    writeFile(photo, "a photo");
    for (const char* url : {"http://media.example/slot/1", "HTTP://name:word@media.example/slot/1", "http://127.0.0.1/slot/1"}) {
        EXPECT_EQ(get(url, own).status, SESSION_PROTOCOL_ERROR) << url;
        EXPECT_THAT(cause, AllOf(HasSubstr("leads from https to http://"), HasSubstr("not encrypted"), Not(HasSubstr("word"))))
            << url;
        cause.clear();
        EXPECT_EQ(post(url, "a=b", header({{"authorization", "secret"}})).status, SESSION_PROTOCOL_ERROR) << url;
        EXPECT_THAT(cause, HasSubstr("not encrypted")) << url;
        HttpRequest executed(HTTP_REQUEST_POST, url, own, "c=d", nullptr, nullptr);
        EXPECT_NE(executed.execute(), 0) << url;
    }
    EXPECT_EQ(other.connectionCount(), 0U);
    EXPECT_EQ(get("http://media.example/picture").status, SESSION_DONE) << "a picture may come from anywhere";
    EXPECT_EQ(get(service() + "/slot/1", own).status, SESSION_DONE);
    EXPECT_TRUE(server.last().has("Authorization"));
}

TEST_F(HttpLead, NeverFallsBackToPlainHttp)
{
    options([&](HttpOptions& o) {
        o.caFile.clear();
        o.connectTo = {"::127.0.0.1:" + std::to_string(other.port())};
    });
    other.greet(RawServer::Greeting::CLOSE);
    EXPECT_EQ(get(std::string(ENDPOINT) + "/x", own).status, SESSION_UNREACHABLE) << "no TLS there";
    EXPECT_THAT(cause, HasSubstr("photos.example"));
    options([&](HttpOptions& o) { o.connectTo = {"::127.0.0.1:" + std::to_string(front.port())}; });
    EXPECT_EQ(get(std::string(ENDPOINT) + "/x", own).status, SESSION_UNREACHABLE) << "not trusted";
    EXPECT_EQ(server.requestCount(), 0U);
    for (const RawRequest& request : other.requests())
        EXPECT_EQ(request.bytes.find("secret"), std::string::npos);
}

TEST_F(HttpLead, SendsNothingWhenALineLeadsNowhere)
{
    for (const char* line : {"nonsense", "http://openapi.kinloom.example=http://photos.example", "http://a=https://b/"}) {
        options([&](HttpOptions& o) { o.leadTo = {line}; });
        EXPECT_EQ(get(std::string(ENDPOINT) + "/x").status, SESSION_NOT_CREATED) << line;
        EXPECT_NE(cause, "");
    }
    EXPECT_EQ(server.requestCount() + other.requestCount(), 0U);
}

/// Where nothing is led to TLS, a service may be one of plain http.
class HttpPlain : public HttpLead {
protected:
    HttpPlain()
    {
        options([](HttpOptions& o) { o.leadTo.clear(); });
    }
};

TEST_F(HttpPlain, TellsOfCredentialsThatGoOutAsTheyAre)
{
    EXPECT_EQ(get("http://media.example:8080/x", own).status, SESSION_DONE);
    EXPECT_EQ(get("http://media.example:8080/again", own).status, SESSION_DONE);
    ASSERT_EQ(plain.size(), 2U) << "each time, also on a connection that was kept";
    EXPECT_EQ(plain[0].origin, "http://media.example:8080");
    EXPECT_EQ(plain[0].address, "127.0.0.1");
    EXPECT_FALSE(plain[0].proxied);
    plain.clear();

    EXPECT_EQ(get("http://media.example/x").status, SESSION_DONE) << "nothing to hide";
    EXPECT_EQ(get(service() + "/x", own).status, SESSION_DONE) << "encrypted";
    EXPECT_THAT(plain, IsEmpty());
    options([&](HttpOptions& o) {
        o.proxy = other.url();
        o.connectTo.clear();
    });
    EXPECT_EQ(get("http://media.example/x", own).status, SESSION_DONE);
    ASSERT_EQ(plain.size(), 1U);
    EXPECT_TRUE(plain[0].proxied);
}

TEST_F(HttpPlain, TellsNobodyANameAndAPasswordThatStandInTheUrl)
{
    EXPECT_EQ(get("http://name:word@media.example:8080/x@y", own).status, SESSION_DONE);
    ASSERT_EQ(plain.size(), 1U);
    EXPECT_EQ(plain[0].origin, "http://media.example:8080");
}

TEST_F(HttpPlain, TellsOfThemBeforeTheyAreSent)
{
    std::size_t seen = 99;
    HttpEvents events;
    events.unencrypted = [&](const HttpPlainRequest&) { seen = other.requestCount(); };
    setHttpEvents(events);
    EXPECT_EQ(get("http://media.example/x", own).status, SESSION_DONE);
    EXPECT_EQ(seen, 0U);
    setHttpEvents({});
}

} // namespace
