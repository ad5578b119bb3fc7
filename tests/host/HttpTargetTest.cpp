// SPDX-License-Identifier: MIT
// URLs on handles that are used again and again: each request goes to its own host, with its own target.
#include "host/Client.h"

#include <curl/curl.h>

using namespace test;
using ::testing::ElementsAre;

namespace {

class HttpTarget : public HttpTest {
protected:
    void SetUp() override
    {
        options([&](HttpOptions& o) {
            for (const char* host :
                 {"one.example:80", "two.example:80", "one.example:8080", "[::1]:80", "xn--bcher-kva.example:80"})
                o.connectTo.push_back(host + STRING(":127.0.0.1:") + std::to_string(server.port()));
        });
    }

    /// Request line and host of what a URL becomes on the wire.
    std::string sentFor(const std::string& url)
    {
        EXPECT_EQ(get(url).status, SESSION_DONE) << url;
        return server.last().line() + server.last().field("Host");
    }
};

TEST_F(HttpTarget, IsEachRequestsOwnOnTheSameHost)
{
    EXPECT_EQ(sentFor("http://one.example/a?x=1"), "GET /a?x=1 HTTP/1.1 one.example");
    EXPECT_EQ(sentFor("http://one.example/a"), "GET /a HTTP/1.1 one.example");
    EXPECT_EQ(sentFor("http://one.example"), "GET / HTTP/1.1 one.example");
    EXPECT_EQ(sentFor("http://one.example?q"), "GET /?q HTTP/1.1 one.example");
    EXPECT_EQ(sentFor("http://one.example/a b#c"), "GET /a%20b HTTP/1.1 one.example");
    EXPECT_EQ(sentFor("http://one.example//x/../y?/?"), "GET //x/../y?/? HTTP/1.1 one.example");
    EXPECT_EQ(server.connectionCount(), 1u);
}

TEST_F(HttpTarget, GoesToItsOwnHostWhateverCameBefore)
{
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(sentFor("http://one.example/1"), "GET /1 HTTP/1.1 one.example");
        EXPECT_EQ(sentFor("http://two.example/2"), "GET /2 HTTP/1.1 two.example");
        EXPECT_EQ(sentFor("http://one.example:8080/3"), "GET /3 HTTP/1.1 one.example:8080");
        EXPECT_EQ(sentFor("HTTP://ONE.example/4"), "GET /4 HTTP/1.1 ONE.example");
        EXPECT_EQ(sentFor("http://one.example:80/5"), "GET /5 HTTP/1.1 one.example");
    }
}

TEST_F(HttpTarget, GoesToAddressesAndToEncodedNames)
{
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(sentFor("http://[::1]/6"), "GET /6 HTTP/1.1 [::1]");
        EXPECT_EQ(sentFor("http://[::1%25lo]/zone"), "GET /zone HTTP/1.1 [::1]");
        EXPECT_EQ(sentFor("http://xn--bcher-kva.example/names?x"), "GET /names?x HTTP/1.1 xn--bcher-kva.example");
        EXPECT_EQ(sentFor("http://one.example/%41"), "GET /%41 HTTP/1.1 one.example");
    }
}

TEST_F(HttpTarget, KeepsCredentialsToTheRequestThatHasThem)
{
    sentFor("http://me:secret@one.example/a");
    EXPECT_EQ(server.last().field("Authorization"), " Basic bWU6c2VjcmV0");
    sentFor("http://one.example/a");
    EXPECT_FALSE(server.last().has("Authorization"));
    sentFor("http://me:secret@one.example/b");
    EXPECT_EQ(server.last().field("Authorization"), " Basic bWU6c2VjcmV0");
}

TEST_F(HttpTarget, IsTheSameWhenARequestIsRepeatedOnAFreshConnection)
{
    sentFor("http://one.example/first");
    server.reply(RawReply().close());
    EXPECT_EQ(sentFor("http://one.example/again?x"), "GET /again?x HTTP/1.1 one.example");
    EXPECT_EQ(server.connectionCount(), 2u);
    // And so it is on a handle that served another host, for one with credentials.
    sentFor("http://me:secret@one.example:8080/third");
    sentFor("http://two.example/fourth");
    server.reply(RawReply().close());
    EXPECT_EQ(sentFor("http://me:secret@one.example:8080/fifth"), "GET /fifth HTTP/1.1 one.example:8080");
    EXPECT_EQ(server.last().field("Authorization"), " Basic bWU6c2VjcmV0");
    EXPECT_EQ(server.requestCount(), 7u) << "four first tries, two of which were repeated";
}

TEST_F(HttpTarget, FollowsRedirectsFromHostToHost)
{
    server.reply(RawReply::status(302, "", {"Location: http://two.example/b?1"}));
    server.reply(RawReply::status(302, "", {"Location: /c?2"}));
    server.reply(RawReply::status(302, "", {"Location: //one.example"}));
    EXPECT_EQ(sentFor("http://one.example/a?0"), "GET / HTTP/1.1 one.example");
    std::vector<std::string> lines;
    for (const auto& request : server.requests())
        lines.push_back(request.line() + request.field("Host"));
    EXPECT_THAT(lines, ElementsAre("GET /a?0 HTTP/1.1 one.example", "GET /b?1 HTTP/1.1 two.example",
                                   "GET /c?2 HTTP/1.1 two.example", "GET / HTTP/1.1 one.example"));
}

TEST_F(HttpTarget, IsTheWholeUrlForAProxyOnly)
{
    const auto direct = httpOptions();
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(sentFor("http://one.example/x?y"), "GET /x?y HTTP/1.1 one.example");
        options([&](HttpOptions& o) {
            o.proxy = server.url("");
            o.connectTo.clear();
        });
        EXPECT_EQ(sentFor("http://one.example/x?y"), "GET http://one.example/x?y HTTP/1.1 one.example");
        EXPECT_EQ(sentFor("http://two.example/"), "GET http://two.example/ HTTP/1.1 two.example");
        setHttpOptions(direct);
    }
}

TEST_F(HttpTarget, IsTheCallersWhenTheCallerSetsOneOnTheHandle)
{
    sentFor("http://one.example/before");
    HttpRequest* const request = makeGet("http://one.example/x");
    curl_easy_setopt(request->getHandle(), CURLOPT_REQUEST_TARGET, "/the/callers");
    run(request);
    EXPECT_EQ(server.last().line(), "GET /the/callers HTTP/1.1");
    EXPECT_EQ(sentFor("http://one.example/after"), "GET /after HTTP/1.1 one.example");
}

TEST_F(HttpTarget, IsTheCallersInASecondRunToo)
{
    HttpRequest request(HTTP_REQUEST_GET, "http://one.example/x", HttpHeader(), STRING(), nullptr, nullptr);
    EXPECT_EQ(request.execute(), 0);
    EXPECT_EQ(server.last().line(), "GET /x HTTP/1.1");
    curl_easy_setopt(request.getHandle(), CURLOPT_REQUEST_TARGET, "/the/callers");
    EXPECT_EQ(request.execute(), 0);
    EXPECT_EQ(server.last().line(), "GET /the/callers HTTP/1.1");
    curl_easy_setopt(request.getHandle(), CURLOPT_REFERER, "there");
    EXPECT_EQ(request.execute(), 0);
    EXPECT_EQ(server.last().line(), "GET /the/callers HTTP/1.1");
}

TEST_F(HttpTarget, IsNotThatOfAnEarlierRequestOnAHandleThatACallerHad)
{
    sentFor("http://one.example/before?x");
    HttpRequest* const request = makeGet("http://two.example/now");
    curl_easy_setopt(request->getHandle(), CURLOPT_REFERER, "there");
    run(request);
    EXPECT_EQ(server.last().line() + server.last().field("Host"), "GET /now HTTP/1.1 two.example");
    EXPECT_EQ(sentFor("http://one.example/after"), "GET /after HTTP/1.1 one.example");
}

TEST_F(HttpTarget, IsSentWholeHoweverLong)
{
    const std::string target = "/p?" + std::string(100'000, 'q');
    EXPECT_EQ(sentFor("http://one.example" + target), "GET " + target + " HTTP/1.1 one.example");
    EXPECT_EQ(sentFor("http://one.example/short"), "GET /short HTTP/1.1 one.example");
}

TEST_F(HttpTarget, IsEachRequestsOwnForPostsToo)
{
    sentFor("http://one.example/get?x");
    EXPECT_EQ(post("http://one.example/post?y", "a=b").status, SESSION_DONE);
    EXPECT_EQ(server.last().line(), "POST /post?y HTTP/1.1");
    EXPECT_EQ(server.last().body, "a=b");
    EXPECT_EQ(sentFor("http://one.example/get"), "GET /get HTTP/1.1 one.example");
}

TEST_F(HttpTarget, IsEachRequestsOwnInExecuteToo)
{
    for (const char* target : {"/1?a", "/2", "/?3"}) {
        HttpRequest request(HTTP_REQUEST_GET, STRING("http://two.example") + target, HttpHeader(), STRING(), nullptr, nullptr);
        EXPECT_EQ(request.execute(), 0);
        EXPECT_EQ(server.last().line() + server.last().field("Host"), STRING("GET ") + target + " HTTP/1.1 two.example");
    }
}

} // namespace
