/*
 * Checks the HTTP value types and the lookup of the current client. Requests are built by static
 * factories, given fields and headers afterwards, and read back through lookups. Replies come from
 * MakeReply, so no request is sent, and the status code decides both the result and the error
 * text. The last test works on the client slot of the current Runtime, which SetClient fills by
 * taking ownership and CurrentClient reads as a reference.
 */
#include <gtest/gtest.h>

#include "engine/core/runtime.h"
#include "engine/http/curl_client.h"
#include "engine/http/fake_client.h"
#include "engine/http/http.h"

namespace engine::http {
namespace {

TEST(UrlEncodeTest, KeepsUnreservedAndEscapesEverythingElse) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"", ""},
        {"AZaz09-._~", "AZaz09-._~"},
        {"a b", "a%20b"},
        {"me@x.com", "me%40x.com"},
        {"a+b&c=d/e?f#g%", "a%2Bb%26c%3Dd%2Fe%3Ff%23g%25"},
        {"\xC3\xBC", "%C3%BC"},  // UTF-8 bytes one by one, upper-case hex
        {"\n", "%0A"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UrlEncode(c.in), c.out) << c.in;
        EXPECT_EQ(EscapeQuery(c.in), c.out) << c.in;
    }
}

TEST(UrlPathTest, StripsSchemeHostQueryAndFragment) {
    struct Case {
        const char* url;
        const char* path;
    };
    const Case cases[] = {
        {"https://api.example.test/api/auth/google", "/api/auth/google"},
        {"http://127.0.0.1:8080/a/b?x=1&y=2", "/a/b"},
        {"https://host.test", "/"},
        {"https://host.test?x=1", "/"},
        {"https://host.test/p#frag", "/p"},
        {"/local/path?q", "/local/path"},
        {"relative", "/relative"},
    };
    for (const auto& c : cases) EXPECT_EQ(UrlPath(c.url), c.path) << c.url;
}

TEST(RequestTest, BuildersSetMethodBodyAndType) {
    auto get = Request::Get("https://h.test/x");
    EXPECT_EQ(get.method, "GET");
    EXPECT_FALSE(get.HasBody());

    // A form without fields still counts as a body: hasForm decides that, not the length of the
    // encoded text.
    auto empty = Request::PostForm("https://h.test/getbots");
    EXPECT_EQ(empty.method, "POST");
    EXPECT_TRUE(empty.hasForm);
    EXPECT_TRUE(empty.HasBody());
    EXPECT_EQ(empty.EncodedForm(), "");

    auto form = Request::PostForm("https://h.test/f", {{"z", "1 2"}, {"a", "x&y"}});
    form.AddField("m", "");
    // Fields are written in the order they were added (z before a), and an empty value still
    // writes its name and "=".
    EXPECT_EQ(form.EncodedForm(), "z=1%202&a=x%26y&m=");
    EXPECT_EQ(form.Field("a"), "x&y");
    EXPECT_EQ(form.Field("missing"), std::nullopt);

    auto json = Request::PostJson("https://h.test/j", R"({"token":"t"})");
    EXPECT_EQ(json.method, "POST");
    EXPECT_EQ(json.contentType, "application/json");
    EXPECT_FALSE(json.hasForm);
    EXPECT_EQ(json.body, R"({"token":"t"})");

    json.AddHeader("Authorization", "Bearer abc");
    EXPECT_EQ(json.Header("authorization"), "Bearer abc");
    EXPECT_EQ(json.Header("Accept"), "");
}

TEST(ResponseTest, StatusDecidesResultAndHeadersIgnoreCase) {
    // The two names differ only in case, so they are the same header and the first one wins.
    auto ok = MakeReply(204, "", {{"Content-Type", "text/plain"}, {"content-type", "second"}});
    EXPECT_TRUE(ok.Succeeded());
    EXPECT_EQ(ok.Header("CONTENT-TYPE"), "text/plain");
    EXPECT_EQ(ok.Header("X-None"), "");

    // 399 is the last status that still succeeds.
    auto redirect = MakeReply(399, "");
    EXPECT_TRUE(redirect.Succeeded());

    auto denied = MakeReply(401, R"({"message":"expired"})");
    EXPECT_FALSE(denied.Succeeded());
    EXPECT_EQ(denied.result, Response::Result::ProtocolError);
    EXPECT_EQ(denied.status, 401);
    EXPECT_EQ(denied.body, R"({"message":"expired"})");
    EXPECT_EQ(denied.error, "HTTP/1.1 401 Unauthorized");

    // A status without a known reason phrase ends after the number, with no trailing space.
    EXPECT_EQ(MakeReply(418, "").error, "HTTP/1.1 418");
}

TEST(CurrentClientTest, DefaultIsCurlAndEachRuntimeHasItsOwn) {
    Runtime outer;
    Client& first = CurrentClient();
    EXPECT_NE(dynamic_cast<CurlClient*>(&first), nullptr);
    EXPECT_EQ(&CurrentClient(), &first);

    auto fake = std::make_unique<FakeClient>();
    // Ownership moves into SetClient, so the address is kept for the comparisons below.
    FakeClient* raw = fake.get();
    SetClient(std::move(fake));
    EXPECT_EQ(&CurrentClient(), raw);
    {
        Runtime inner;  // a fresh runtime starts with its own default client
        EXPECT_NE(dynamic_cast<CurlClient*>(&CurrentClient()), nullptr);
    }
    EXPECT_EQ(&CurrentClient(), raw);

    // Null removes the fake and brings back the default client.
    SetClient(nullptr);
    EXPECT_NE(dynamic_cast<CurlClient*>(&CurrentClient()), nullptr);
}

}  // namespace
}  // namespace engine::http
