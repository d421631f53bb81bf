/*
 * Checks ApiClient's endpoint table and URL builders: the order, privacy flags and repeated values
 * of ApiClient::hostEndpoints, the shape of each base address as parsed by Boost.URL, and the
 * exact strings the path builders return. The fixture gives each test a fresh TestEnvironment and
 * ApiClient, and the tests only read the client's members and call its builders. The builder tests
 * pass arguments containing slashes, dots, query and fragment marks and percent signs. Each such
 * argument must stay inside one percent-encoded path segment, so any change to a builder's
 * encoding fails here.
 */
#include "client/ApiClient.h"
#include "host_constants/APIUrl.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <boost/url/parse.hpp>
#include <boost/url/url_view.hpp>

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace zorvane {
namespace {

// Members are built in declaration order, so env exists before client is constructed.
class HostEndpointsTest : public ::testing::Test {
  protected:
    testing::TestEnvironment env;
    ApiClient client;
};

// The table has 141 rows in a fixed order. The last row's value must equal the client's
// userChatSetting member, which ties the table to the named fields. Names must be unique, but
// values may repeat.
TEST_F(HostEndpointsTest, EndpointListHasItsOrderVisibilityAndSharedTexts) {
    const auto& rows = ApiClient::hostEndpoints;
    ASSERT_EQ(rows.size(), 141u);
    EXPECT_EQ(rows.front().name, "loginApi");
    EXPECT_EQ(rows.back().name, "userChatSetting");
    EXPECT_EQ(client.userChatSetting, rows.back().value);

    std::set<std::string_view> names;
    std::vector<std::string_view> privateNames;
    std::map<std::string_view, std::vector<std::string_view>> byValue;
    // Every value except newBlogsApi's must be a path beginning with "/". Only newBlogsApi carries
    // the full blog base followed by "/wp-json/". Every value must also parse as an RFC 3986 URI
    // reference.
    for (const auto& row : rows) {
        EXPECT_TRUE(names.insert(row.name).second) << row.name;
        if (row.isPrivate) privateNames.push_back(row.name);
        byValue[row.value].push_back(row.name);
        if (row.name == "newBlogsApi") {
            EXPECT_TRUE(row.value.starts_with(client.blogNewBaseUrl + "/wp-json/")) << row.value;
        } else {
            EXPECT_TRUE(row.value.starts_with("/")) << row.name;
        }
        EXPECT_TRUE(boost::urls::parse_uri_reference(row.value)) << row.name;
    }
    // loginApi through documentDownloadApi, then businessTaxYearsApi.
    ASSERT_EQ(privateNames.size(), 37u);
    // Indexes 35 and 36 are the last two of the 37 private rows, so a private row added after
    // documentDownloadApi would shift them.
    EXPECT_EQ(privateNames[35], "documentDownloadApi");
    EXPECT_EQ(privateNames[36], "businessTaxYearsApi");

    std::size_t pairs = 0;
    // A value may be shared by at most two names, and exactly 14 values are shared. The names in
    // each byValue vector follow table order because the vectors are filled while walking rows, so
    // "/payment/cart" lists promocodeapi before paymentApi.
    for (const auto& [value, holders] : byValue) {
        EXPECT_LE(holders.size(), 2u) << value;
        if (holders.size() == 2) ++pairs;
    }
    EXPECT_EQ(pairs, 14u);
    EXPECT_EQ(byValue["/payment/cart"], (std::vector<std::string_view>{"promocodeapi", "paymentApi"}));
}

// Each root must be an absolute https URI whose host ends in ".invalid", with the given port (an
// empty string means none is written), the given path and no query. The expected path for baseURL
// is taken from baseURL itself, so only its scheme, host, port and lack of a query are fixed here.
TEST_F(HostEndpointsTest, BaseAddressesAreSecureRootsOfTheirServices) {
    struct Root {
        const char* name;
        std::string_view text;
        std::string port;
        std::string path;
    };
    const std::vector<Root> roots{
        {"baseURL_sttaus_api", client.baseURL_sttaus_api, "", "/dravell_status/dravell_services"},
        {"baseURL_sttaus_api_qa", client.baseURL_sttaus_api_qa, "", "/dravell_services_prod_aws"},
        {"baseURL", client.baseURL, "8443", boost::urls::url_view(client.baseURL).path()},
        {"blogUrl", client.blogUrl, "", "/"},
        {"blogBaseUrl", client.blogBaseUrl, "", ""},
        {"blogNewBaseUrl", client.blogNewBaseUrl, "", "/wordpress"},
        {"APIUrl::baseurl", APIUrl::baseurl, "8443", "/dravell_services_dev"},
    };
    for (const auto& root : roots) {
        SCOPED_TRACE(root.name);
        // If parsing fails, ASSERT_TRUE ends the whole test, not just this root, because the
        // checks after it dereference url.
        auto url = boost::urls::parse_absolute_uri(root.text);
        ASSERT_TRUE(url);
        EXPECT_EQ(url->scheme(), "https");
        EXPECT_TRUE(url->host().ends_with(".invalid")) << "a reserved placeholder host";
        EXPECT_EQ(url->port(), root.port);
        EXPECT_EQ(url->path(), root.path);
        EXPECT_FALSE(url->has_query());
    }
    // blogUrl is blogBaseUrl plus a trailing "/", which matches their expected paths "/" and ""
    // above. The two status roots share one host.
    EXPECT_EQ(client.blogUrl, client.blogBaseUrl + "/");
    EXPECT_EQ(boost::urls::url_view(client.baseURL_sttaus_api).host(),
              boost::urls::url_view(client.baseURL_sttaus_api_qa).host());
}

TEST_F(HostEndpointsTest, BuildersJoinTheirPathsAroundTheArgument) {
    // The smallest int64 checks that negative ids, like -7 for deatchProfile, are written in full
    // decimal without overflow.
    constexpr auto minimum = std::numeric_limits<std::int64_t>::min();
    struct Case {
        std::string built;
        std::string expected;
    };
    // getBaseUrl("") returns baseURL unchanged, and getBaseUrl appends its argument with no "/"
    // added, as the "x" case shows. getBaseUrl keeps "/" but encodes each piece, so ".." becomes
    // "%2E%2E", "?" becomes "%3F" and "#" becomes "%23", while "=" is kept. The id builders encode
    // "/", space, "?", "#" and "%" inside their one segment. A whole dot-segment is encoded, but
    // "../admin" keeps its dots because its "/" is encoded and the segment is not "..".
    const std::vector<Case> cases{
        {client.getBaseUrl(""), client.baseURL},
        {client.getBaseUrl(client.userChatSetting), client.baseURL + "/user/chat/setting"},
        {client.getBaseUrl("x"), client.baseURL + "x"},
        {client.getIndividualSetting("2021"), "/tax-form/2021/setting"},
        {client.deleteNotificationApi("n-1"), "/notification/n-1/delete"},
        {client.readNotificationApi("n-1"), "/notification/n-1/read"},
        {client.favouriteUserAccount("42"), "/user/profile/42/favourite"},
        {client.switchUserAccount(""), "/profile/switch/"},
        {client.switchUserAccount("7"), "/profile/switch/7"},
        {client.deatchProfile(-7), "/user/profile/-7/detach"},
        {client.deatchAuthorizer(0), "/user/authorizer/0/detach"},
        {client.deatchAuthorizer(minimum), "/user/authorizer/-9223372036854775808/detach"},
        // Hostile texts stay inside their one segment.
        {client.favouriteUserAccount("a/b c"), "/user/profile/a%2Fb%20c/favourite"},
        {client.favouriteUserAccount(".."), "/user/profile/%2E%2E/favourite"},
        {client.favouriteUserAccount("."), "/user/profile/%2E/favourite"},
        {client.readNotificationApi("x?y#z"), "/notification/x%3Fy%23z/read"},
        {client.readNotificationApi("%2F"), "/notification/%252F/read"},
        {client.switchUserAccount("../admin"), "/profile/switch/..%2Fadmin"},
        {client.getBaseUrl("/../admin?x=1#y"), client.baseURL + "/%2E%2E/admin%3Fx=1%23y"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.built, c.expected);
}

// For each text builder and each argument, the result must parse as a relative reference with no
// query or fragment. It must split into exactly the expected segments, with the decoded argument
// back in the "*" slot.
TEST_F(HostEndpointsTest, NoTextArgumentChangesThePathAroundIt) {
    struct Builder {
        const char* name;
        std::function<std::string(const std::string&)> build;
        std::vector<std::string> segments; // "*" stands for the argument
    };
    const std::vector<Builder> builders{
        {"getIndividualSetting", [&](auto& a) { return client.getIndividualSetting(a); }, {"tax-form", "*", "setting"}},
        {"deleteNotificationApi", [&](auto& a) { return client.deleteNotificationApi(a); }, {"notification", "*", "delete"}},
        {"readNotificationApi", [&](auto& a) { return client.readNotificationApi(a); }, {"notification", "*", "read"}},
        {"favouriteUserAccount", [&](auto& a) { return client.favouriteUserAccount(a); }, {"user", "profile", "*", "favourite"}},
        {"switchUserAccount", [&](auto& a) { return client.switchUserAccount(a); }, {"profile", "switch", "*"}},
    };
    // The arguments cover dot-segments, slashes, query and fragment marks, a lone and an encoded
    // percent, whitespace, non-ASCII bytes, a full URL, backslashes, a ";" parameter and the empty
    // string. The empty argument must still produce its own empty segment.
    const std::vector<std::string> hostile{"..", ".", "../..", "a/b", "/", "?q=1", "#top", "%", "%2e%2e", "a b",
                                           "\t\n", "\xC3\xA9t\xC3\xA9", "http://evil.example/x", "\\..\\", ";x=1", ""};
    for (const auto& builder : builders) {
        for (const auto& argument : hostile) {
            SCOPED_TRACE(std::string(builder.name) + " with [" + argument + "]");
            const std::string built = builder.build(argument);
            auto url = boost::urls::parse_relative_ref(built);
            // A raw space or a lone "%" would not parse as a relative reference, and ASSERT_TRUE
            // then ends the test.
            ASSERT_TRUE(url) << built;
            EXPECT_FALSE(url->has_query());
            EXPECT_FALSE(url->has_fragment());
            std::vector<std::string> segments;
            // segments() yields decoded segments, so comparing them with the raw argument shows
            // the encoding loses nothing. The encoded_segments check below catches "." or ".."
            // written literally, which decoding alone would hide.
            for (auto segment : url->segments())
                segments.push_back(segment);
            std::vector<std::string> expected = builder.segments;
            for (auto& s : expected)
                if (s == "*") s = argument;
            EXPECT_EQ(segments, expected) << built;
            // No segment as written is a dot-segment, so removing dot-segments (RFC 3986) keeps the path.
            for (auto segment : url->encoded_segments())
                EXPECT_TRUE(segment != "." && segment != "..") << built;
        }
    }
}

} // namespace
} // namespace zorvane
