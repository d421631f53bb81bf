/*
 * Tests how a Response turns its body into text and JSON, and how the query-string and JSON
 * parameter encoders rewrite a URLRequest. The reply helper builds a 200 response with an optional
 * Content-Type header, body and error, which the table-driven cases vary.
 */
#include "platform/net/ParameterEncoding.h"
#include "platform/net/Response.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zorvane {
namespace {

// An absent body leaves data unset rather than empty.
Response reply(std::optional<std::string> contentType, std::optional<std::string> body, std::optional<Error> error = {}) {
    Response response;
    response.http = HTTPURLResponse{200, {}, "http://127.0.0.1/"};
    if (contentType) response.http->headers.set("Content-Type", *contentType);
    if (body) response.data = Bytes(body->begin(), body->end());
    response.error = std::move(error);
    return response;
}

TEST(ResponseTest, TextDecodesFromTheDeclaredCharset) {
    struct Case {
        const char* name;
        Response response;
        std::optional<std::string> text; // none: fails
    };
    // Text uses the charset parameter, or UTF-8 when none is given, and fails on invalid bytes, an
    // unknown charset, a transfer error or a missing HTTP reply; a missing body gives an empty
    // string.
    const std::vector<Case> cases = {
        {"no charset means UTF-8", reply("text/plain", "caf\xc3\xa9"), "caf\xc3\xa9"},
        {"latin-1", reply("text/plain; charset=ISO-8859-1", "caf\xe9"), "caf\xc3\xa9"},
        {"quoted charset", reply("text/html; charset=\"windows-1252\"", "\x80"), "\xe2\x82\xac"},
        {"bad UTF-8", reply("application/json", "caf\xe9"), std::nullopt},
        {"unknown charset", reply("text/plain; charset=x-nothing", "abc"), std::nullopt},
        {"no body", reply(std::nullopt, std::nullopt), ""},
        {"transfer error", reply("text/plain", "partial", Error{ErrorKind::network, "cut"}), std::nullopt},
        {"no reply", Response{}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto text = c.response.responseString();
        // ok() must match whether a text is expected, and the text is compared only when both
        // exist.
        EXPECT_EQ(text.ok(), c.text.has_value());
        if (text.ok() && c.text) {
            EXPECT_EQ(*text, *c.text);
        }
    }
}

TEST(ResponseTest, BareJsonValuesOnlyWhenAskedFor) {
    auto bare = reply("application/json", "\"bare\"");
    // Without the flag a top-level string is refused; with it the value is returned, though a
    // text/html reply still fails.
    EXPECT_FALSE(bare.responseJSON().ok());
    auto value = bare.responseJSON(true);
    ASSERT_TRUE(value.ok());
    EXPECT_EQ(*value, boost::json::value("bare"));
    EXPECT_FALSE(reply("text/html", "<html>").responseJSON(true).ok());
    EXPECT_EQ(reply("application/json", R"({"a":[1]})").responseJSON()->at("a").at(0), 1);
}

TEST(ParameterEncodingTest, QueryAndJsonEncoders) {
    URLRequest request;
    request.url = "https://example.com/api?page=2";
    auto query = ParameterEncoding::queryString()(request, Parameters{{"ids", boost::json::array{1, 2}}, {"f", 1.5}, {"nil", nullptr}});
    ASSERT_TRUE(query.ok());
    // Parameters are added after the existing query in key order, with arrays as repeated
    // bracketed keys and null as an empty value.
    EXPECT_EQ(query->url, "https://example.com/api?page=2&f=1.5&ids%5B%5D=1&ids%5B%5D=2&nil=");
    EXPECT_EQ(ParameterEncoding::queryString()(request, std::nullopt)->url, request.url);

    request.url = "not a url";
    ASSERT_FALSE(ParameterEncoding::queryString()(request, Parameters{{"a", 1}}).ok());
    // A URL that does not parse fails with the message invalidURL.
    EXPECT_EQ(ParameterEncoding::queryString()(request, Parameters{{"a", 1}}).error().message, "invalidURL");

    auto nonFinite = ParameterEncoding::json()(request, Parameters{{"x", std::numeric_limits<double>::infinity()}});
    ASSERT_FALSE(nonFinite.ok());
    // An infinite double cannot be written as JSON, so the encoder fails.
    EXPECT_TRUE(nonFinite.error().message.starts_with("jsonEncodingFailed"));
    auto none = ParameterEncoding::json()(request, std::nullopt);
    ASSERT_TRUE(none.ok());
    // With no parameters, the JSON encoder adds neither a body nor a Content-Type header.
    EXPECT_FALSE(none->body.has_value());
    EXPECT_FALSE(none->value("Content-Type").has_value());
}

} // namespace
} // namespace zorvane
