// SPDX-License-Identifier: MIT
#include "kinloom/Route.h"
#include "commands/Options.h"
#include "kinloom/Failure.h"

#include <gtest/gtest.h>

using namespace kinloom;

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
}

TEST(ServiceUrl, RefusesEverythingElse)
{
    for (const char* text : {"", "host", "host:8750", "ftp://host", "http://", "http://:80", "http://host:", "http://host:0",
                             "http://host:65536", "http://host:8x", "http://host/path", "http://user@host", "http://ho st",
                             "http://host\r\n", "http://[::1", "http://[]"}) {
        try {
            ServiceUrl::parse(text);
            ADD_FAILURE() << "'" << text << "' was taken";
        } catch (const CallError& error) {
            EXPECT_EQ(error.failure().kind, FailureKind::INVALID);
        }
    }
}

TEST(Route, LeadsEverythingToTheService) { EXPECT_EQ(routeTo(endpoint().scheme + "://127.0.0.1:8750"), "::127.0.0.1:8750"); }

TEST(Route, CannotChangeTheScheme)
{
    const std::string other = endpoint().scheme == "http" ? "https" : "http";
    EXPECT_THROW(routeTo(other + "://127.0.0.1:8750"), CallError);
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
