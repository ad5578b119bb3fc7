// SPDX-License-Identifier: MIT
// Signatures, against those that are published: the test suite of Signature Version 4, and the examples of the store's own manual.
// The suite's cases about paths that are to be shortened are left out: a key of an object is taken as it is, dots, slashes and all.
#include "objects/Signature.h"

#include "common/Digest.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>

namespace {

using objects::Credentials;
using objects::Fields;
using objects::SignedRequest;
using objects::Signer;

struct Vector {
    const char* name;
    const char* method;
    const char* path;
    Fields query;
    Fields headers; ///< beside host and x-amz-date
    const char* body;
    const char* signature;
};

void PrintTo(const Vector& vector, std::ostream* out) { *out << vector.name; }

std::string signatureIn(const std::string& authorization) { return authorization.substr(authorization.rfind('=') + 1); }
std::string digestOf(const std::string& body) { return common::toHex(common::sha256(body)); }

const char* const UNRESERVED = "-._~0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

class SignatureSuite : public testing::TestWithParam<Vector> {};

TEST_P(SignatureSuite, SignsAsPublished)
{
    constexpr std::time_t TIME = 1'440'938'160; // 2015-08-30 12:36:00
    const Vector& vector = GetParam();
    SignedRequest request{vector.method, vector.path, vector.query, vector.headers};
    request.headers.emplace_back("Host", "example.amazonaws.com");
    request.headers.emplace_back("X-Amz-Date", objects::signatureTime(TIME));
    const Signer signer({"AKIDEXAMPLE", "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY", ""}, "us-east-1", "service");
    EXPECT_EQ(signatureIn(signer.authorization(request, digestOf(vector.body), TIME)), vector.signature);
}

const Vector SUITE[] = {
    {"get_vanilla", "GET", "/", {}, {}, "", "5fa00fa31553b73ebf1942676e86291e8372ff2a2260956d9b8aae1d763fbf31"},
    {"get_vanilla_empty_query_key",
     "GET",
     "/",
     {{"Param1", "value1"}},
     {},
     "",
     "a67d582fa61cc504c4bae71f336f98b97f1ea3c7a6bfe1b6e45aec72011b9aeb"},
    {"get_vanilla_query_order_key",
     "GET",
     "/",
     {{"Param1", "value2"}, {"Param1", "Value1"}},
     {},
     "",
     "eedbc4e291e521cf13422ffca22be7d2eb8146eecf653089df300a15b2382bd1"},
    {"get_vanilla_query_order_key_case",
     "GET",
     "/",
     {{"Param2", "value2"}, {"Param1", "value1"}},
     {},
     "",
     "b97d918cfa904a5beff61c982a1b6f458b799221646efd99d3219ec94cdf2500"},
    {"get_vanilla_query_order_value",
     "GET",
     "/",
     {{"Param1", "value2"}, {"Param1", "value1"}},
     {},
     "",
     "5772eed61e12b33fae39ee5e7012498b51d56abc0abb7c60486157bd471c4694"},
    {"get_vanilla_query_unreserved",
     "GET",
     "/",
     {{UNRESERVED, UNRESERVED}},
     {},
     "",
     "9c3e54bfcdf0b19771a7f523ee5669cdf59bc7cc0884027167c21bb143a40197"},
    {"get_vanilla_utf8_query",
     "GET",
     "/",
     {{"\u1234", "bar"}},
     {},
     "",
     "2cdec8eed098649ff3a119c94853b13c643bcf08f8b0a1d91e12c9027818dd04"},
    {"get_unreserved",
     "GET",
     "/-._~0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz",
     {},
     {},
     "",
     "07ef7494c76fa4850883e2b006601f940f8a34d404d0cfa977f52a65bbf5f24f"},
    {"get_utf8", "GET", "/\u1234", {}, {}, "", "8318018e0b0f223aa2bbf98705b62bb787dc9c0e678f255a891fd03141be5d85"},
    {"get_space", "GET", "/example space/", {}, {}, "", "652487583200325589f1fba4c7e578f72c47cb61beeca81406b39ddec1366741"},
    {"get_header_key_duplicate",
     "GET",
     "/",
     {},
     {{"My-Header1", "value2"}, {"My-Header1", "value2"}, {"My-Header1", "value1"}},
     "",
     "c9d5ea9f3f72853aea855b47ea873832890dbdd183b4468f858259531a5138ea"},
    {"get_header_value_order",
     "GET",
     "/",
     {},
     {{"My-Header1", "value4"}, {"My-Header1", "value1"}, {"My-Header1", "value3"}, {"My-Header1", "value2"}},
     "",
     "08c7e5a9acfcfeb3ab6b2185e75ce8b1deb5e634ec47601a50643f830c755c01"},
    {"get_header_value_trim",
     "GET",
     "/",
     {},
     {{"My-Header1", " value1"}, {"My-Header2", " \"a   b   c\""}},
     "",
     "acc3ed3afb60bb290fc8d2dd0098b9911fcaa05412b367055dee359757a9c736"},
    {"post_vanilla", "POST", "/", {}, {}, "", "5da7c1a2acd57cee7505fc6676e4e544621c30862966e37dddb68e92efbe5d6b"},
    {"post_vanilla_query",
     "POST",
     "/",
     {{"Param1", "value1"}},
     {},
     "",
     "28038455d6de14eafc1f9222cf5aa6f1a96197d7deb8263271d420d138af7f11"},
    {"post_header_key_sort",
     "POST",
     "/",
     {},
     {{"My-Header1", "value1"}},
     "",
     "c5410059b04c1ee005303aed430f6e6645f61f4dc9e1461ec8f8916fdf18852c"},
    {"post_header_value_case",
     "POST",
     "/",
     {},
     {{"My-Header1", "VALUE1"}},
     "",
     "cdbc9802e29d2942e5e10b5bccfdd67c5f22c7c4e8ae67b53629efa58b974b7d"},
    {"post_sts_header_before",
     "POST",
     "/",
     {},
     {{"X-Amz-Security-Token",
       "AQoDYXdzEPT//////////wEXAMPLEtc764bNrC9SAPBSM22wDOk4x4HIZ8j4FZTwdQWLWsKWHGBuFqwAeMicRXmxfpSPfIeoIYRqTflfKD8YUuwthAx7mSEI/"
       "qkPpKPi/kMcGdQrmGdeehM4IC1NtBmUpp2wUE8phUZampKsburEDy0KPkyQDYwT7WZ0wq5VSXDvp75YU9HFvlRd8Tx6q6fE8YQcHNVXAkiY9q6d+xo0rKwT38x"
       "Vqr7ZD0u0iPPkUL64lIZbqBAz+scqKmlzm8FDrypNC9Yjc8fPOLn9FX9KSYvKTr4rvx3iSIlTJabIQwj2ICCR/oLxBA=="}},
     "",
     "85d96828115b5dc0cfc3bd16ad9e210dd772bbebba041836c64533a82be05ead"},
    {"post_x_www_form_urlencoded",
     "POST",
     "/",
     {},
     {{"Content-Type", "application/x-www-form-urlencoded"}},
     "Param1=value1",
     "ff11897932ad3f4e8b18135d722051e5ac45fc38421b1da7b9d196a0fe09473a"},
    {"post_x_www_form_urlencoded_parameters",
     "POST",
     "/",
     {},
     {{"Content-Type", "application/x-www-form-urlencoded; charset=utf8"}},
     "Param1=value1",
     "1a72ec8f64bd914b0e42e42607c7fbce7fb2c7465f63e3092b3b0d39fa77a6fe"},
};

INSTANTIATE_TEST_SUITE_P(Published, SignatureSuite, testing::ValuesIn(SUITE),
                         [](const testing::TestParamInfo<Vector>& each) { return std::string(each.param.name); });

constexpr std::time_t EXAMPLE_TIME = 1'369'353'600; // 2013-05-24 00:00:00
const Credentials EXAMPLE{"AKIAIOSFODNN7EXAMPLE", "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY", ""};

class SignatureExample : public testing::TestWithParam<Vector> {};

TEST_P(SignatureExample, SignsAsInTheManual)
{
    const Vector& vector = GetParam();
    SignedRequest request{vector.method, vector.path, vector.query, vector.headers};
    request.headers.emplace_back("host", "examplebucket.s3.amazonaws.com");
    request.headers.emplace_back("x-amz-content-sha256", digestOf(vector.body));
    request.headers.emplace_back("x-amz-date", "20130524T000000Z");
    const Signer signer(EXAMPLE, "us-east-1");
    EXPECT_EQ(signatureIn(signer.authorization(request, digestOf(vector.body), EXAMPLE_TIME)), vector.signature);
}

const Vector EXAMPLES[] = {
    {"get_range",
     "GET",
     "/test.txt",
     {},
     {{"range", "bytes=0-9"}},
     "",
     "f0e8bdb87c964420e857bd35b5d6ed310bd44f0170aba48dd91039c6036bdb41"},
    {"put",
     "PUT",
     "/test$file.text",
     {},
     {{"date", "Fri, 24 May 2013 00:00:00 GMT"}, {"x-amz-storage-class", "REDUCED_REDUNDANCY"}},
     "Welcome to Amazon S3.",
     "98ad721746da40c64f1a55b78f14c238d841ea1380cd77a1b5971af0ece108bd"},
    {"get_lifecycle", "GET", "/", {{"lifecycle", ""}}, {}, "", "fea454ca298b7da1c68078a5d1bdbfbbe0d65c699e0f91ac7a200a0136783543"},
    {"list",
     "GET",
     "/",
     {{"max-keys", "2"}, {"prefix", "J"}},
     {},
     "",
     "34b48302e7b5fa45bde8084f4b7868a86f0a534bc59db6670ed5711ef69dc6f7"},
};

INSTANTIATE_TEST_SUITE_P(Published, SignatureExample, testing::ValuesIn(EXAMPLES),
                         [](const testing::TestParamInfo<Vector>& each) { return std::string(each.param.name); });

TEST(Signature, NamesWhatItCovers)
{
    const Signer signer(EXAMPLE, "us-east-1");
    const SignedRequest request{
        "GET", "/test.txt", {}, {{"X-Amz-Date", "20130524T000000Z"}, {"Host", "store"}, {"Range", "bytes=0-9"}}};
    const std::string value = signer.authorization(request, digestOf(""), EXAMPLE_TIME);
    EXPECT_EQ(value.rfind("AWS4-HMAC-SHA256 Credential=AKIAIOSFODNN7EXAMPLE/20130524/us-east-1/s3/aws4_request, "
                          "SignedHeaders=host;range;x-amz-date, Signature=",
                          0),
              0U)
        << value;
}

TEST(Signature, MakesTheAddressOfTheManual)
{
    const Signer signer(EXAMPLE, "us-east-1");
    const SignedRequest request{"GET", "/test.txt", {}, {{"host", "examplebucket.s3.amazonaws.com"}}};
    EXPECT_EQ(signer.presignedTarget(request, EXAMPLE_TIME, std::chrono::hours(24)),
              "/test.txt?X-Amz-Algorithm=AWS4-HMAC-SHA256&X-Amz-Credential=AKIAIOSFODNN7EXAMPLE%2F20130524%2Fus-east-1%2Fs3%2F"
              "aws4_request&X-Amz-Date=20130524T000000Z&X-Amz-Expires=86400&X-Amz-SignedHeaders=host&X-Amz-Signature="
              "aeeed9bbccd4d02ee5c0109b86d86835f995330da4c265957d157751f604d404");
}

TEST(Signature, PutsALentKeysTokenIntoAnAddress)
{
    const Signer signer({"key", "secret", "to/ken="}, "us-east-1");
    const std::string target =
        signer.presignedTarget({"GET", "/a", {}, {{"host", "store"}}}, EXAMPLE_TIME, std::chrono::minutes(1));
    EXPECT_NE(target.find("&X-Amz-Security-Token=to%2Fken%3D&"), std::string::npos) << target;
}

TEST(Signature, EscapesWhatIsSentAsItIsSigned)
{
    EXPECT_EQ(objects::targetOf({"GET", "/bucket/a b/\xc3\xa9+%/..//c", {{"b", "x y"}, {"a", ""}}, {}}),
              "/bucket/a%20b/%C3%A9%2B%25/..//c?a=&b=x%20y");
    EXPECT_EQ(objects::percentEncoded("a/b~c*"), "a%2Fb~c%2A");
}

} // namespace
