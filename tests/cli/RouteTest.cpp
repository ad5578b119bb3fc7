// SPDX-License-Identifier: MIT
#include "kinloom/Route.h"
#include "commands/Options.h"
#include "kinloom/Failure.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace kinloom;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

namespace {

TEST(ServiceUrl, ReadsSchemeHostAndPort)
{
    const ServiceUrl url = ServiceUrl::parse("http://127.0.0.1:8750");
    EXPECT_EQ(url.scheme, "http");
    EXPECT_EQ(url.host, "127.0.0.1");
    EXPECT_EQ(url.port, 8750U);
    EXPECT_EQ(ServiceUrl::parse("http://host/").port, 80U);
    EXPECT_EQ(ServiceUrl::parse("https://host").port, 443U);
    EXPECT_EQ(ServiceUrl::parse("http://[::1]:8750").host, "[::1]");
    EXPECT_EQ(ServiceUrl::parse("http://[::1]").port, 80U);
}

TEST(ServiceUrl, PrintsAsItWasRead)
{
    for (const char* text : {"http://host", "http://host:8750", "https://host", "http://[::1]:8750"})
        EXPECT_EQ(ServiceUrl::parse(text).text(), text);
    EXPECT_EQ(ServiceUrl::parse("http://host:80/").text(), "http://host");
    EXPECT_EQ(ServiceUrl::parse("HTTP://Photos.Example:8750").text(), "http://photos.example:8750") << "in small letters";
}

TEST(ServiceUrl, RefusesEverythingElse)
{
    const std::vector<std::string> refused = {
        "",
        "host",
        "host:8750",
        "ftp://host",
        "http://",
        "http://:80",
        "http://host:",
        "http://host:0",
        "http://host:65536",
        "http://host:8x",
        "http://host/path",
        "http://user@host",
        "http://ho st",
        "http://host\r\n",
        "http://[::1",
        "http://[]",
        "http://[1:::2]",
        "http://[abc]",
        std::string("http://[::1\0]:8750", 18),
    };
    for (const std::string& text : refused) {
        try {
            ServiceUrl::parse(text);
            ADD_FAILURE() << "'" << text << "' was taken";
        } catch (const CallError& error) {
            EXPECT_EQ(error.failure().kind, FailureKind::INVALID);
        }
    }
}

const std::string ENDPOINT = endpoint().host + ":" + std::to_string(endpoint().port);

TEST(Route, LeadsTheEndpointAlone) { EXPECT_EQ(routeTo(endpoint().scheme + "://127.0.0.1:8750"), ENDPOINT + ":127.0.0.1:8750"); }

TEST(Route, CannotChangeTheScheme)
{
    const std::string other = endpoint().scheme == "http" ? "https" : "http";
    EXPECT_THROW(routeTo(other + "://127.0.0.1:8750"), CallError);
}

TEST(Route, KnowsWhereAnyAddressLeads)
{
    W::HttpOptions options;
    leadTo(options, "https://photos.example:8443");
    EXPECT_EQ(addressOf(options, endpoint().text() + "/media/a.jpg?x=1"), "https://photos.example:8443");
    EXPECT_EQ(addressOf(options, "http://photos.example:8443/media"), "https://photos.example:8443");
    EXPECT_EQ(addressOf(options, "http://other.example/media"), "http://other.example");
    EXPECT_EQ(addressOf(options, "http://ada:secret@other.example:81/a@b"), "http://other.example:81");
    EXPECT_EQ(addressOf(options, "ftp://x y/z"), "ftp://x y");
    EXPECT_EQ(addressOf(options, "nonsense"), "nonsense");
    EXPECT_EQ(addressOf(options, ""), "");
}

/// The two kinds of endpoint that a plugin may have been built for.
const ServiceUrl PLAIN{"http", "api.example", 80};
const ServiceUrl SECURE{"https", "api.example", 443};

TEST(Route, ChangesNothingButTheWayToAServiceAtHttp)
{
    W::HttpOptions options;
    leadTo(options, "http://[::1]:8750", PLAIN);
    EXPECT_THAT(options.connectTo, ElementsAre("api.example:80:[::1]:8750"));
    EXPECT_THAT(options.leadTo, IsEmpty());
}

TEST(Route, LeadsAllNamesOfAServiceAtHttpsThere)
{
    W::HttpOptions options;
    leadTo(options, "https://photos.example:8443", PLAIN);
    const std::string to = "=https://photos.example:8443";
    EXPECT_THAT(options.leadTo, ElementsAre("http://api.example" + to, "https://api.example" + to,
                                            "http://photos.example:8443" + to, "http://photos.example" + to));
    EXPECT_THAT(options.connectTo, IsEmpty());

    leadTo(options, "https://photos.example", SECURE);
    EXPECT_THAT(options.leadTo, Contains("https://api.example=https://photos.example"));
    EXPECT_THAT(options.leadTo, Contains("http://photos.example=https://photos.example"));
    for (const std::string& line : options.leadTo)
        EXPECT_EQ(line.substr(line.find('=')), "=https://photos.example") << "nothing is left of the service before";
}

TEST(Route, NeverLeadsFromHttpsToHttp)
{
    W::HttpOptions options;
    leadTo(options, "https://photos.example", SECURE);
    const W::HttpOptions before = options;
    try {
        leadTo(options, "http://photos.example", SECURE);
        ADD_FAILURE() << "an encrypted way became a plain one";
    } catch (const CallError& error) {
        EXPECT_EQ(error.failure().kind, FailureKind::INVALID);
        EXPECT_THAT(error.what(), HasSubstr("https"));
    }
    EXPECT_EQ(options.leadTo, before.leadTo);
    EXPECT_EQ(options.connectTo, before.connectTo);
}

TEST(Route, ReplacesTheWayBeforeAndKeepsThoseOfOthers)
{
    W::HttpOptions options;
    options.connectTo = {"::10.0.0.1:1", "photos.example:443:127.0.0.1:8443", "api.example::10.0.0.2:2"};
    options.leadTo = {"http://other.example=https://elsewhere.example"};
    leadTo(options, "https://photos.example", PLAIN);
    EXPECT_THAT(options.connectTo, ElementsAre("photos.example:443:127.0.0.1:8443"));
    EXPECT_THAT(options.leadTo, Contains("http://other.example=https://elsewhere.example"));
    leadTo(options, "http://127.0.0.1:8750", PLAIN);
    EXPECT_THAT(options.leadTo, ElementsAre("http://other.example=https://elsewhere.example"));
    EXPECT_THAT(options.connectTo, ElementsAre("api.example:80:127.0.0.1:8750", "photos.example:443:127.0.0.1:8443"));
}

TEST(Route, KnowsTheWayBeforeInOtherLetters)
{
    W::HttpOptions options;
    options.leadTo = {"HTTP://API.example=https://Photos.example:1", "http://photos.example=HTTPS://photos.EXAMPLE:1"};
    options.connectTo = {"Api.Example:80:127.0.0.1:3"};
    leadTo(options, "https://127.0.0.1:2", PLAIN);
    EXPECT_THAT(options.leadTo, Not(Contains(HasSubstr(":1"))));
    EXPECT_THAT(options.connectTo, IsEmpty());
    options.leadTo = {"HTTP://" + endpoint().host + "=https://Photos.example:1"};
    EXPECT_EQ(addressOf(options), "https://photos.example:1");
}

TEST(Route, IsTheSameWhenItIsSetTwice)
{
    W::HttpOptions options;
    leadTo(options, "https://photos.example", PLAIN);
    const std::vector<std::string> once = options.leadTo;
    leadTo(options, "https://photos.example", PLAIN);
    EXPECT_EQ(options.leadTo, once);
}

TEST(Route, AddressIsTheServicesBehindTls)
{
    W::HttpOptions options;
    leadTo(options, "https://photos.example:8443");
    EXPECT_EQ(addressOf(options), "https://photos.example:8443");
    options.leadTo = {"nonsense", "http://elsewhere.example=https://photos.example"};
    EXPECT_EQ(addressOf(options), endpoint().text());
}

TEST(Route, AddressIsTheEndpointWithoutALine) { EXPECT_EQ(addressOf(W::HttpOptions()), endpoint().text()); }

TEST(Route, AddressFollowsTheFirstLineThatMatches)
{
    W::HttpOptions options;
    options.connectTo = {"elsewhere:80:10.0.0.1:1", endpoint().host + ":" + std::to_string(endpoint().port) + ":[::1]:8750",
                         "::10.0.0.2:2"};
    EXPECT_EQ(addressOf(options), endpoint().scheme + "://[::1]:8750");
    options.connectTo = {"::127.0.0.1:"};
    EXPECT_EQ(addressOf(options), endpoint().scheme + "://127.0.0.1");
    options.connectTo = {"elsewhere::10.0.0.1:1"};
    EXPECT_EQ(addressOf(options), endpoint().text());
}

TEST(Masking, HidesTheTokenWhole)
{
    EXPECT_EQ(masked("AuthToken", "0123456789abcdef"), "********");
    EXPECT_EQ(masked("AuthToken", "x"), "********") << "its length is nobody's business either";
    EXPECT_EQ(masked("AuthToken", ""), "");
}

TEST(Masking, HidesTheSignInOfAProxy)
{
    EXPECT_EQ(masked("proxy", "http://user:secret@proxy:3128"), "http://********@proxy:3128");
    EXPECT_EQ(masked("proxy", "user:p@ss@proxy:3128"), "********@proxy:3128");
    EXPECT_EQ(masked("proxy", "http://proxy:3128"), "http://proxy:3128");
}

TEST(Masking, LeavesOtherOptionsAsTheyAre) { EXPECT_EQ(masked("app_id", "a@b://c"), "a@b://c"); }

} // namespace
