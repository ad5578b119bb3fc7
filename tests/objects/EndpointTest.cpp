// SPDX-License-Identifier: MIT
#include "objects/Endpoint.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace {

TEST(Endpoint, IsSchemeAndHost)
{
    const struct {
        const char* text;
        const char* url;
        const char* host;
    } RIGHT[] = {
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080", "127.0.0.1:8080"},
        {"https://store.example", "https://store.example", "store.example"},
        {"https://store.example/", "https://store.example", "store.example"},
        {"https://store.example:443", "https://store.example", "store.example"},
        {"http://store.example:80/", "http://store.example", "store.example"},
        {"http://store.example:443", "http://store.example:443", "store.example:443"},
        {"http://[::1]:9000", "http://[::1]:9000", "[::1]:9000"},
    };
    for (const auto& each : RIGHT) {
        const objects::Endpoint endpoint = objects::parseEndpoint(each.text);
        EXPECT_EQ(endpoint.url(), each.url);
        EXPECT_EQ(endpoint.host, each.host);
    }
}

TEST(Endpoint, IsNothingElse)
{
    for (const char* text :
         {"", "store.example", "ftp://store.example", "https://", "https://user:word@store.example", "https://store.example/bucket",
          "https://store.example?x=1", "https://store.example/#x", "https://store.example:99999", "file:///etc/passwd"})
        EXPECT_THROW(objects::parseEndpoint(text), std::invalid_argument) << text;
}

TEST(BucketName, HasSmallLettersDigitsDotsAndHyphens)
{
    for (const char* name : {"abc", "kinloom-media.2024", "0-0"})
        EXPECT_TRUE(objects::isBucketName(name)) << name;
    for (const char* name : {"", "ab", "Photos", "a_b", "-abc", "abc-", "a/b", "a b",
                             "0123456789012345678901234567890123456789012345678901234567890123"})
        EXPECT_FALSE(objects::isBucketName(name)) << name;
}

} // namespace
