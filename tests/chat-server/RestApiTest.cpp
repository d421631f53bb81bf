/*
 * Drives the chat server's REST routes over real HTTP connections and checks both the JSON
 * envelopes and the server state behind them. SetUp starts the server through ServerFixture and
 * then obtains a bearer token that every protected call must send. The helpers build the history
 * query, fetch and decode a history page, and post a batch of uploads. Tests often seed customers
 * and messages through server->state() and read them back through the routes, or call a route and
 * then check what the state recorded. One test restarts the server with the control route on, so
 * it fetches the token again afterwards.
 */
#include "ServerFixture.h"

#include "platform/foundation/Base64.h"
#include "platform/foundation/UUID.h"
#include "records/UploadFilesDataModel.h"
#include "records/WebResponseForOrganization.h"
#include "records/WebResponseForTopics.h"
#include "records/WebResponnse.h"

#include <gtest/gtest.h>

#include <regex>

namespace zorvane::chatserver::test {
namespace {

using http_verb = boost::beast::http::verb;

// Compared as an exact string against reply content types, so the charset parameter and its
// spacing must match what the server sends.
constexpr const char* jsonType = "application/json; charset=utf-8";

// Adds to the fixture a token obtained once per test, which the helpers pass as the bearer on
// every protected request.
class RestApiTest : public ServerFixture {
  protected:
    void SetUp() override {
        ServerFixture::SetUp();
        // This must follow ServerFixture::SetUp because the token request needs the running
        // server; an empty token fails the test before its body runs.
        bearer = token();
        ASSERT_FALSE(bearer.empty());
    }

    // Builds the history query with customerId fixed at 0 and both string values passed through
    // queryValue. Leaving conversationUid empty sends an empty conversationUId parameter, and the
    // first-visit test fills it with a widget's id.
    std::string historyTarget(std::string_view email, std::int64_t page, std::int64_t size,
                              std::string_view conversationUid = {}) {
        return "/api/Chat/GetCustomerConversationsByEmail?pageNumber=" + std::to_string(page) +
               "&pageSize=" + std::to_string(size) + "&customerId=0&conversationUId=" +
               queryValue(conversationUid) + "&Email=" + queryValue(email);
    }

    // Expects a 200 reply and a decodable body. Either failure is recorded as a non-fatal
    // expectation and yields a default-constructed page, so the caller keeps running and its own
    // checks then fail on the empty fields.
    WebResponseConversationByUUID history(std::string_view email, std::int64_t page, std::int64_t size) {
        TestHttpClient client(port);
        const auto reply = client.get(historyTarget(email, page, size), bearer);
        EXPECT_TRUE(reply && reply->status == 200);
        auto decoded = json::decode<WebResponseConversationByUUID>(reply ? reply->body : "");
        EXPECT_TRUE(decoded.ok()) << (decoded ? "" : decoded.error().description());
        return decoded ? *decoded : WebResponseConversationByUUID{};
    }

    // Posts the JSON-encoded items and checks the status against expectStatus, which the
    // control-route test changes per case. Returns nullopt when there is no reply or the body does
    // not decode, so callers assert on the result before dereferencing it.
    std::optional<MultiFilesResponseModel> upload(const std::vector<UploadFilesDataModel>& items, int expectStatus = 200) {
        TestHttpClient client(port);
        const auto reply = client.post("/api/Chat/UploadFilesNew", *json::encode(items), bearer);
        EXPECT_TRUE(reply && reply->status == expectStatus) << (reply ? reply->body : "no reply");
        if (!reply) return std::nullopt;
        auto decoded = json::decode<MultiFilesResponseModel>(reply->body);
        EXPECT_TRUE(decoded.ok());
        if (!decoded) return std::nullopt;
        return std::move(*decoded);
    }

    // Set in SetUp, and reassigned after startServer in the control-route test so that later calls
    // use a token issued by the restarted server.
    std::string bearer;
};

// Covers the default channel, a second known channel, an empty id and an unknown id. All four get
// a JSON envelope with message and id set, and only the known channels get a result.
TEST_F(RestApiTest, TokenIsIssuedOnlyForAKnownChannel) {
    struct Case {
        std::string channel;
        bool issued;
    };
    for (const auto& c : {Case{defaultChannel, true}, Case{"demo", true}, Case{"", false}, Case{"no-such-channel", false}}) {
        SCOPED_TRACE(c.channel);
        TestHttpClient client(port);
        const auto reply = client.get("/api/ChatHub/GetAccessToken?ChannelId=" + queryValue(c.channel));
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->contentType, jsonType);
        const auto decoded = json::decode<WebResponnse>(reply->body);
        ASSERT_TRUE(decoded.ok());
        EXPECT_EQ(decoded->isSuccess, c.issued);
        EXPECT_TRUE(decoded->message.has_value());
        EXPECT_TRUE(decoded->id.has_value());
        if (c.issued) {
            ASSERT_TRUE(decoded->result);
            // A known channel yields 64 lowercase hex characters, different from the token SetUp
            // obtained, so each request issues a fresh token that the state then accepts.
            EXPECT_TRUE(std::regex_match(*decoded->result, std::regex("[0-9a-f]{64}")));
            EXPECT_NE(*decoded->result, bearer);
            EXPECT_TRUE(server->state().acceptsToken(*decoded->result));
        } else {
            // A refused channel leaves result absent rather than empty.
            EXPECT_FALSE(decoded->result);
        }
    }
}

// Sends each protected route every malformed Authorization value and expects 401 with an empty
// body. It then sends the real token and expects 200 with JSON, which shows that each refusal came
// from the header alone.
TEST_F(RestApiTest, EveryRequestButTheTokenRequestNeedsAnIssuedBearerToken) {
    const std::vector<std::pair<http_verb, std::string>> endpoints = {
        {http_verb::get, historyTarget("a@b.test", 1, 15)},
        {http_verb::get, "/api/Topic/GetTopicsByEmail?Email=a%40b.test"},
        {http_verb::get, "/api/Organization/GetOrganization"},
        {http_verb::get, "/api/BusinessHours/IsValidBusinessHour?utcTimeDate=2024-05-06%2010%3A00%3A00&dayIndex=1"},
        {http_verb::post, "/api/Chat/UploadFilesNew"},
    };
    // Covers a missing header, an empty token, a wrong token, the token with one extra character,
    // two other schemes, no space after Bearer, and a colon after Bearer.
    const std::vector<std::string> badAuthorizations = {"", "Bearer ", "Bearer wrong", "Bearer " + bearer + "x",
                                                        "Basic " + bearer, "Digest " + bearer, "Bearer" + bearer,
                                                        "Bearer: " + bearer};
    for (const auto& [method, target] : endpoints) {
        for (const auto& authorization : badAuthorizations) {
            SCOPED_TRACE(target + " with '" + authorization + "'");
            TestHttpClient client(port);
            // POST routes get an empty JSON array as body so the authorized upload call has a
            // well-formed batch. Here the raw header goes in the last argument with no token,
            // while the authorized call below passes the token as the third argument.
            const auto reply = client.request(method, target, {}, method == http_verb::post ? "[]" : "", authorization);
            ASSERT_TRUE(reply);
            EXPECT_EQ(reply->status, 401);
            EXPECT_EQ(reply->body, "");
        }
        TestHttpClient client(port);
        const auto reply = client.request(method, target, bearer, method == http_verb::post ? "[]" : "");
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 200) << target;
        EXPECT_EQ(reply->contentType, jsonType);
    }
}

// An unknown path answers 404, and a known path used with the wrong method answers 405, whether
// GET is sent to a POST route or the reverse.
TEST_F(RestApiTest, UnknownPathsAndMethodsAreRefused) {
    TestHttpClient client(port);
    EXPECT_EQ(client.get("/api/Nothing/Here", bearer)->status, 404);
    EXPECT_EQ(client.post("/api/Organization/GetOrganization", "", bearer)->status, 405);
    EXPECT_EQ(client.get("/api/Chat/UploadFilesNew", bearer)->status, 405);
}

// The expected display name and organisation name come from the organisation the fixture seeds.
TEST_F(RestApiTest, OrganisationReplyCarriesTheSeededOrganisation) {
    TestHttpClient client(port);
    const auto reply = client.get("/api/Organization/GetOrganization", bearer);
    ASSERT_TRUE(reply);
    const auto decoded = json::decode<WebResponseForOrganization>(reply->body);
    ASSERT_TRUE(decoded.ok()) << decoded.error().description();
    EXPECT_EQ(decoded->isSuccess, true);
    ASSERT_TRUE(decoded->result);
    EXPECT_EQ(decoded->result->displayname, "Zorvane Support");
    EXPECT_EQ(decoded->result->orgName, "zorvane-demo");
}

// Checks the shape of the topic menu, then resolves the customer's conversation through the state
// and expects the status flag to go from false to true on the next request.
TEST_F(RestApiTest, TopicsCarryTheMenuAndTheCustomersResolvedFlag) {
    const std::string email = "topics@customer.test";
    // Fetches and decodes the topics for this email. A missing reply decodes the empty string,
    // which fails the expectation and returns a default envelope.
    auto topics = [&] {
        TestHttpClient client(port);
        const auto reply = client.get("/api/Topic/GetTopicsByEmail?Email=" + queryValue(email), bearer);
        auto decoded = json::decode<WebResponseForTopics>(reply ? reply->body : "");
        EXPECT_TRUE(decoded.ok());
        return decoded ? *decoded : WebResponseForTopics{};
    };
    auto first = topics();
    EXPECT_EQ(first.isSuccess, true);
    ASSERT_TRUE(first.result);
    // Before any conversation is resolved, the flag reads false.
    EXPECT_EQ(first.result->status, false);
    const auto& list = first.result->topicList;
    ASSERT_GE(list.size(), 2u);
    for (const auto& topic : list) {
        EXPECT_TRUE(topic.topicId && topic.name);
    }
    // At least one topic must be assigned to a group, and such a topic must carry both a group id
    // and a message.
    const auto grouped = std::find_if(list.begin(), list.end(), [](auto& t) { return t.isGroupAssigned == true; });
    ASSERT_NE(grouped, list.end());
    EXPECT_TRUE(grouped->groupId && grouped->message);

    // The state's customer for this email supplies the conversation uid, and resolving that
    // conversation is what the second topics call must reflect.
    const auto customer = server->state().openCustomer(email).value();
    ASSERT_TRUE(server->state().resolveConversation(customer.conversationUid, "Resolved").ok());
    EXPECT_EQ(topics().result->status, true);
}

// Each case pairs a UTC time with its day index, from 0 for Sunday to 6 for Saturday as the dates
// show. Each case sits on or beside a boundary: Monday opens at 09:00 inclusive, Friday closes at
// 17:00 exclusive, Saturday closes at 14:00, and Sunday is closed.
TEST_F(RestApiTest, BusinessHoursFollowTheSeededWeek) {
    struct Case {
        const char* time;
        int day;
        bool online;
    };
    const Case cases[] = {
        {"2024-05-06 10:30:00", 1, true},  {"2024-05-06 08:59:59", 1, false}, {"2024-05-06 09:00:00", 1, true},
        {"2024-05-10 16:59:59", 5, true},  {"2024-05-10 17:00:00", 5, false}, {"2024-05-05 12:00:00", 0, false},
        {"2024-05-11 13:59:00", 6, true},  {"2024-05-11 14:00:00", 6, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.time) + " day " + std::to_string(c.day));
        TestHttpClient client(port);
        const auto reply = client.get("/api/BusinessHours/IsValidBusinessHour?utcTimeDate=" + queryValue(c.time) +
                                          "&dayIndex=" + std::to_string(c.day),
                                      bearer);
        ASSERT_TRUE(reply);
        const auto decoded = json::decode<WebResponseBusinessHours>(reply->body);
        ASSERT_TRUE(decoded.ok() && decoded->result);
        EXPECT_EQ(decoded->isSuccess, true);
        EXPECT_EQ(decoded->result->isOnline, c.online);
        // value_or("?") makes a missing message count as non-empty. So an online reply must carry
        // an empty message, and an offline reply a non-empty one.
        EXPECT_EQ(decoded->result->message.value_or("?").empty(), c.online);
        if (!c.online) {
            // Offline replies carry the seed's outside-hours text word for word.
            EXPECT_EQ(decoded->result->message, ChatSeed::standard().outsideHoursMessage);
        }
    }
}

// Rejects a day index of 7, of -1 and of x, a time written with T instead of a space, an hour of
// 25, and a missing time. Each reply is a 400 whose body still decodes as a failed envelope.
TEST_F(RestApiTest, BusinessHoursRefuseMalformedParameters) {
    const char* queries[] = {
        "utcTimeDate=2024-05-06%2010%3A00%3A00&dayIndex=7",  "utcTimeDate=2024-05-06%2010%3A00%3A00&dayIndex=-1",
        "utcTimeDate=2024-05-06%2010%3A00%3A00&dayIndex=x",  "utcTimeDate=2024-05-06T10%3A00%3A00&dayIndex=1",
        "utcTimeDate=2024-05-06%2025%3A00%3A00&dayIndex=1",  "dayIndex=1",
    };
    for (const char* query : queries) {
        SCOPED_TRACE(query);
        TestHttpClient client(port);
        const auto reply = client.get(std::string("/api/BusinessHours/IsValidBusinessHour?") + query, bearer);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 400);
        const auto decoded = json::decode<WebResponseBusinessHours>(reply->body);
        ASSERT_TRUE(decoded.ok());
        EXPECT_EQ(decoded->isSuccess, false);
    }
}

// A first history request for an unknown email creates the customer and records the conversation
// uid the widget sent. It returns an empty but successful page whose id is the new customer id.
TEST_F(RestApiTest, ANewEmailGetsACustomerAndKeepsTheWidgetsConversationId) {
    const std::string email = "first+time@customer.test";
    const std::string uid = UUID::random().uuidString();
    TestHttpClient client(port);
    const auto reply = client.get(historyTarget(email, 1, 15, uid), bearer);
    ASSERT_TRUE(reply);
    const auto page = json::decode<WebResponseConversationByUUID>(reply->body);
    ASSERT_TRUE(page.ok());
    EXPECT_EQ(page->isSuccess, true);
    EXPECT_EQ(page->totalRecords, 0);
    EXPECT_EQ(page->totalPages, 0);
    ASSERT_TRUE(page->result);
    EXPECT_TRUE(page->result->empty());

    const auto customer = server->state().findByEmail(email);
    ASSERT_TRUE(customer);
    EXPECT_EQ(customer->conversationUid, uid);
    EXPECT_EQ(page->id, customer->customerId);
    // Asking again finds the same customer.
    EXPECT_EQ(history(email, 1, 15).id, customer->customerId);
}

// Seeds seven messages that alternate between customer and agent, then reads them back through
// several page sizes.
TEST_F(RestApiTest, HistoryPagesRunNewestFirst) {
    const std::string email = "pages@customer.test";
    auto& state = server->state();
    const auto customer = state.openCustomer(email, {}, "Pat").value();
    std::vector<std::int64_t> ids;
    for (int i = 1; i <= 7; ++i) {
        // Odd i gives a customer message with a tempChatId and even i an agent message, so message
        // 7 belongs to the customer and message 6 to the agent.
        auto row = i % 2 ? state.addCustomerMessage({.conversationUid = customer.conversationUid,
                                                     .content = "c" + std::to_string(i),
                                                     .tempChatId = "temp-" + std::to_string(i)})
                         : state.addAgentMessage({.conversationUid = customer.conversationUid,
                                                  .content = "a" + std::to_string(i)});
        ASSERT_TRUE(row.ok());
        ids.push_back(row->id);
    }

    struct Case {
        std::int64_t page, size;
        std::vector<int> positions; // into ids, newest first
    };
    // Position 6 is the newest message. With size 3, page 1 holds positions 6, 5 and 4, page 3
    // holds only 0, and page 4 is empty. totalPages is the ceiling of 7 over size, for example (7
    // + 3 - 1) / 3 = 3, while a size of 7 or 15 gives a single page.
    const Case cases[] = {{1, 3, {6, 5, 4}}, {2, 3, {3, 2, 1}}, {3, 3, {0}}, {4, 3, {}},
                          {1, 7, {6, 5, 4, 3, 2, 1, 0}}, {1, 15, {6, 5, 4, 3, 2, 1, 0}}};
    for (const auto& c : cases) {
        SCOPED_TRACE("page " + std::to_string(c.page) + " of size " + std::to_string(c.size));
        const auto page = history(email, c.page, c.size);
        EXPECT_EQ(page.pageNumber, c.page);
        EXPECT_EQ(page.pageSize, c.size);
        EXPECT_EQ(page.totalRecords, 7);
        EXPECT_EQ(page.totalPages, (7 + c.size - 1) / c.size);
        ASSERT_TRUE(page.result);
        std::vector<std::int64_t> got, want;
        for (const auto& row : *page.result) got.push_back(row.id);
        for (int p : c.positions) want.push_back(ids[static_cast<std::size_t>(p)]);
        EXPECT_EQ(got, want);
    }

    // The rows carry what the widget reads of them.
    const auto newest = history(email, 1, 2).result.value();
    const auto& agent = newest[1]; // message 6, the agent's
    const auto& mine = newest[0];  // message 7, the customer's
    for (const auto* row : {&agent, &mine}) {
        EXPECT_EQ(row->conversationUid, customer.conversationUid);
        EXPECT_EQ(row->customerId, customer.customerId);
        EXPECT_EQ(row->type, "text");
        EXPECT_EQ(row->conversationType, "text");
        // regex_match requires the whole timestamp to match, so it must be a date, a T, and a time
        // to the second, with no fraction or zone suffix.
        EXPECT_TRUE(std::regex_match(row->timestamp.value_or(""),
                                     std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d)")));
    }
    EXPECT_EQ(mine.isFromWidget, true);
    EXPECT_EQ(mine.tempChatId, "temp-7");
    EXPECT_EQ(mine.content, "c7");
    EXPECT_EQ(agent.isFromWidget, false);
    EXPECT_EQ(agent.content, "a6");
    // An agent row must name a non-empty sender.
    EXPECT_TRUE(agent.sender && !agent.sender->empty());
}

// Each query is malformed in at least one way: a zero page number or size, a non-numeric value, a
// size of 1000, a missing page number, a non-numeric customerId, an empty Email, or an email over
// 300 characters. Each gets 400 with a failed envelope.
TEST_F(RestApiTest, HistoryRefusesBadPaging) {
    const std::string queries[] = {"pageNumber=0&pageSize=15", "pageNumber=1&pageSize=0", "pageNumber=x&pageSize=15",
                                   "pageNumber=1&pageSize=1000", "pageSize=15", "pageNumber=1&pageSize=15&customerId=abc",
                                   "pageNumber=1&pageSize=15&customerId=0&Email=",
                                   "pageNumber=1&pageSize=15&Email=" + std::string(300, 'a') + "%40b.test"};
    for (const auto& query : queries) {
        SCOPED_TRACE(query);
        TestHttpClient client(port);
        const auto reply = client.get("/api/Chat/GetCustomerConversationsByEmail?" + query, bearer);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 400);
        const auto decoded = json::decode<WebResponseConversationByUUID>(reply->body);
        ASSERT_TRUE(decoded.ok());
        EXPECT_EQ(decoded->isSuccess, false);
    }
}

// Uploads two files and checks the metadata returned for each, then downloads both without a
// token. It then checks that an upload declared as HTML is served as an attachment, and finally
// attaches a stored file to a message.
TEST_F(RestApiTest, UploadedFilesComeBackUnderTheirStoredNames) {
    // The length is given explicitly because the literal contains NUL bytes that would otherwise
    // end the string early.
    const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    const std::string pdf = "%PDF-1.4 tiny";
    const auto reply = upload({
        UploadFilesDataModel{.tempChatID = "t-1", .file = Base64::encode(png), .fileName = "photo.PNG",
                             .contentType = "image/png", .conversationUId = "c", .caption = "look"},
        UploadFilesDataModel{.tempChatID = "t-2", .file = Base64::encode(pdf), .fileName = "terms.pdf",
                             .contentType = "application/pdf", .caption = ""},
    });
    ASSERT_TRUE(reply && reply->result);
    EXPECT_EQ(reply->isSuccess, true);
    ASSERT_EQ(reply->result->size(), 2u);
    const auto& first = (*reply->result)[0];
    EXPECT_EQ(first.documentOrignalName, "photo.PNG");
    EXPECT_EQ(first.documentType, "image/png");
    EXPECT_EQ(first.tempChatId, "t-1");
    EXPECT_EQ(first.caption, "look");
    // The stored name is 32 hex characters plus the lowercased extension, so photo.PNG is stored
    // as <hex>.png, while the original name and the declared type come back unchanged.
    EXPECT_TRUE(std::regex_match(first.documentName.value_or(""), std::regex("[0-9a-f]{32}\\.png")));
    EXPECT_EQ((*reply->result)[1].tempChatId, "t-2");
    // Two uploads in one batch get distinct stored names.
    EXPECT_NE(first.documentName, (*reply->result)[1].documentName);

    // The widget downloads without any header of its own.
    const std::pair<std::string, std::string> expected[] = {{png, "image/png"}, {pdf, "application/pdf"}};
    for (std::size_t i = 0; i < 2; ++i) {
        TestHttpClient client(port);
        // Downloads send no bearer token. The body must come back byte for byte, NULs included,
        // with the type declared at upload.
        const auto file = client.get("/files/" + *(*reply->result)[i].documentName);
        ASSERT_TRUE(file);
        EXPECT_EQ(file->status, 200);
        EXPECT_EQ(file->body, expected[i].first);
        EXPECT_EQ(file->contentType, expected[i].second);
    }

    // Whatever type a client declared (text/html included), a download is saved, never rendered in place.
    const auto html = upload({UploadFilesDataModel{.file = Base64::encode(std::string_view("<script>")),
                                                   .fileName = "page.html", .contentType = "text/html"}});
    ASSERT_TRUE(html && html->result);
    // A raw connection returns the response bytes including headers, so the test can search them
    // for exact header lines.
    RawConnection raw(port);
    raw.send("GET /files/" + html->result->at(0).documentName.value() +
             " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    const auto served = raw.readUntilClosed().bytes;
    // Putting CRLF on both sides of the search string requires the header to be a whole line with
    // exactly this value.
    EXPECT_NE(served.find("\r\nContent-Disposition: attachment\r\n"), std::string::npos) << served;
    EXPECT_NE(served.find("\r\nX-Content-Type-Options: nosniff\r\n"), std::string::npos) << served;

    // A file message names the upload and gets its download address.
    const auto customer = server->state().openCustomer("files@customer.test").value();
    // A file-typed message naming a stored file gets a url made of the server's base URL, files/
    // and that name, and its conversationType becomes multimedia rather than text.
    const auto row = server->state().addCustomerMessage(
        {.conversationUid = customer.conversationUid, .content = "photo.PNG", .type = "file",
         .files = {FileDataModel{.documentName = first.documentName}}});
    ASSERT_TRUE(row.ok() && row->files && row->files->size() == 1);
    EXPECT_EQ((*row->files)[0].url, server->baseUrl() + "files/" + *first.documentName);
    EXPECT_EQ(row->conversationType, "multimedia");
}

// Sends one batch of ten uploads whose names contain path separators, dot segments, an empty name,
// CR LF, a long extension and an embedded NUL. Every item also declares a content type that
// contains CR LF.
TEST_F(RestApiTest, HostileUploadNamesNeverShapeTheStoredName) {
    const std::string hostile[] = {"../../etc/passwd", "a/b/c.png", "..", "", "x.p/ng", "dir\\evil.exe",
                                   "evil\r\nX-Injected: 1.txt", "name.averyverylongextension", "/absolute.png",
                                   std::string("nul\0.png", 8)};
    std::vector<UploadFilesDataModel> items;
    for (const auto& name : hostile) {
        items.push_back({.file = Base64::encode(std::string_view("data")), .fileName = name,
                         .contentType = "text/html\r\nSet-Cookie: a=b"});
    }
    const auto reply = upload(items);
    ASSERT_TRUE(reply && reply->result);
    ASSERT_EQ(reply->result->size(), std::size(hostile));
    for (std::size_t i = 0; i < std::size(hostile); ++i) {
        const auto& entry = (*reply->result)[i];
        SCOPED_TRACE(hostile[i]);
        // Whatever the original name, the stored name is 32 hex characters optionally followed by
        // a dot and one to eight lowercase letters or digits. The original name is echoed back
        // unchanged, and the malformed content type becomes application/octet-stream.
        EXPECT_TRUE(std::regex_match(entry.documentName.value_or(""), std::regex("[0-9a-f]{32}(\\.[a-z0-9]{1,8})?")));
        EXPECT_EQ(entry.documentOrignalName, hostile[i]);
        EXPECT_EQ(entry.documentType, "application/octet-stream");
        TestHttpClient client(port);
        const auto file = client.get("/files/" + *entry.documentName);
        ASSERT_TRUE(file);
        // Each stored name serves exactly the uploaded bytes.
        EXPECT_EQ(file->body, "data");
    }
    // Nothing outside the stored names is reachable under /files/.
    for (const char* target : {"/files/", "/files/..", "/files/%2e%2e%2fapi", "/files/../api/Organization/GetOrganization",
                               "/files/0123456789abcdef0123456789abcdef"}) {
        SCOPED_TRACE(target);
        TestHttpClient client(port);
        const auto file = client.get(target);
        ASSERT_TRUE(file);
        EXPECT_EQ(file->status, 404);
    }
}

// Each body is broken in one way: it is not JSON, empty, an object, holds a null item, lacks a
// file field, has a file that is not Base64, Base64 with a trailing newline, Base64 whose length
// is not a multiple of four, a number as file name, or a non-object item after a valid one.
// storedFileBytes staying 0 shows that nothing was kept, even from a batch that began with a valid
// item.
TEST_F(RestApiTest, MalformedUploadBodiesAreRefusedWithAFailedEnvelope) {
    const char* bodies[] = {"not json", "", "{}", "[null]", "[{\"fileName\":\"a.png\"}]",
                            "[{\"file\":\"@@@@\"}]", "[{\"file\":\"QUJD\\n\"}]", "[{\"file\":\"QUJ\"}]",
                            "[{\"file\":\"QUJD\",\"fileName\":5}]", "[{\"file\":\"QUJD\"},7]"};
    for (const char* body : bodies) {
        SCOPED_TRACE(body);
        TestHttpClient client(port);
        const auto reply = client.post("/api/Chat/UploadFilesNew", body, bearer);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 400);
        EXPECT_EQ(reply->contentType, jsonType);
        const auto decoded = json::decode<MultiFilesResponseModel>(reply->body);
        ASSERT_TRUE(decoded.ok());
        EXPECT_EQ(decoded->isSuccess, false);
    }
    EXPECT_EQ(server->state().storedFileBytes(), 0u);
}

// Restarts the server with the control route on and sets a verdict before each upload of the same
// two files. Each case checks the status, isSuccess, the tempChatIds listed and the running count
// of stored files.
TEST_F(RestApiTest, TheControlRouteSwitchesHowUploadsAreAnswered) {
    auto config = ServerConfig{};
    config.controlEnabled = true;
    // startServer replaces the server that SetUp started, so the token is fetched again from the
    // new one.
    startServer(config);
    bearer = token();
    // The control request carries no bearer token, and a missing reply is reported as status 0.
    const auto control = [&](std::string body) {
        TestHttpClient client(port);
        const auto reply = client.post("/control/uploads", std::move(body), {});
        return reply ? reply->status : 0;
    };
    const std::vector<UploadFilesDataModel> two = {{.tempChatID = "t-1", .file = Base64::encode(std::string_view("a"))},
                                                   {.tempChatID = "t-2", .file = Base64::encode(std::string_view("b"))}};
    struct Case {
        std::string body;
        int status;
        std::optional<bool> isSuccess;
        std::vector<std::string> named;
        std::size_t storedFiles;
    };
    // Stored counts add up across cases because files are never removed. The refused and
    // unsuccessful answers store nothing. lastLeftOut stores both files but lists only t-1, giving
    // 2; stored adds two more for 4; and noVerdict adds two more for 6 while leaving isSuccess
    // absent. A refusal answers with the status given, or 503 when none is given.
    const Case cases[] = {
        {R"({"answer":"refused","status":500})", 500, false, {}, 0},
        {R"({"answer":"refused"})", 503, false, {}, 0},
        {R"({"answer":"unsuccessful"})", 200, false, {}, 0},
        {R"({"answer":"lastLeftOut"})", 200, true, {"t-1"}, 2},
        {R"({"answer":"stored"})", 200, true, {"t-1", "t-2"}, 4},
        {R"({"answer":"noVerdict"})", 200, std::nullopt, {"t-1", "t-2"}, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        ASSERT_EQ(control(c.body), 200);
        const auto reply = upload(two, c.status);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->isSuccess, c.isSuccess);
        std::vector<std::string> named;
        for (const auto& entry : reply->result.value_or(std::vector<UploadNewFilesData>{}))
            named.push_back(entry.tempChatId.value_or(""));
        EXPECT_EQ(named, c.named);
        EXPECT_EQ(server->state().sizes().files, c.storedFiles);
    }
    // The control route answers 400 to an empty object, an unknown answer, and a refusal whose
    // status is 200.
    for (const std::string bad : {"{}", R"({"answer":"sometimes"})", R"({"answer":"refused","status":200})"})
        EXPECT_EQ(control(bad), 400) << bad;
}

} // namespace
} // namespace zorvane::chatserver::test
