/*
 * Tests two reply envelopes: WebResponnse, whose result is a single text value, and
 * WebResponseConversationByUUID, whose result is a list of message rows plus four paging counts.
 * The cases check that missing and null keys leave fields absent and that each key accepts only
 * its own kind, with no conversion from text or numbers. A decode fails as a whole at the first
 * bad key in the envelope's reading order, and this holds inside nested rows and their files too.
 * Input that is not JSON at all is reported as dataCorrupted.
 */
#include "records/WebResponnse.h"

#include "RecordTestSupport.h"

#include <gtest/gtest.h>

using namespace zorvane;
using namespace zorvane::recordtest;

namespace {

TEST(WebResponnseTest, EmptyOrAllNullEnvelopeHasEveryFieldAbsent) {
    const char* payloads[] = {"{}", R"({"isSuccess":null,"message":null,"result":null,"id":null})"};
    for (const char* payload : payloads) {
        SCOPED_TRACE(payload);
        auto token = decodeOk<WebResponnse>(payload);
        ASSERT_TRUE(token);
        EXPECT_TRUE(presentFields(*token).empty());
    }
    auto page = decodeOk<WebResponseConversationByUUID>(
        R"({"isSuccess":null,"message":null,"result":null,"id":null,"pageSize":null,"pageNumber":null,
            "totalPages":null,"totalRecords":null})");
    ASSERT_TRUE(page);
    EXPECT_TRUE(presentFields(*page).empty());
}

TEST(WebResponnseTest, TokenReplyCarriesTheTokenAsText) {
    // The unknown key "extra" is skipped even though its value nests arrays, objects and null.
    auto token = decodeOk<WebResponnse>(
        R"({"isSuccess":true,"message":"OK","result":"eyJhbGciOi.token","id":0,"extra":[1,2,{"a":null}]})");
    ASSERT_TRUE(token);
    EXPECT_EQ(token->isSuccess, true);
    EXPECT_EQ(token->message, "OK");
    EXPECT_EQ(token->result, "eyJhbGciOi.token");
    EXPECT_EQ(token->id, 0);

    // false and an empty result are present values, not absent ones.
    auto refused = decodeOk<WebResponnse>(R"({"isSuccess":false,"result":""})");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->isSuccess, false);
    EXPECT_EQ(refused->result, "");

    expectKeyKinds<WebResponnse>("{}", {{"isSuccess", Kind::boolean},
                                        {"message", Kind::text},
                                        {"result", Kind::text},
                                        {"id", Kind::integer}});
}

TEST(WebResponnseTest, EnvelopeFailsAtTheFirstKeyOfItsReadingOrder) {
    // isSuccess takes only JSON booleans, so 1, 0 and "true" fail, and id takes only integers, so
    // 1.5 and "7" fail. An empty or truncated input is dataCorrupted with an empty path rather
    // than a type error.
    expectFailures<WebResponnse>({
        {R"({"isSuccess":true,"result":42})", "result"},
        {R"({"isSuccess":1})", "isSuccess"},
        {R"({"isSuccess":0})", "isSuccess"},
        {R"({"isSuccess":"true"})", "isSuccess"},
        {R"({"id":1.5})", "id"},
        {R"({"id":"7"})", "id"},
        // Reading order "isSuccess", "message", "result", "id".
        {R"({"id":"7","result":1,"message":2,"isSuccess":"x"})", "isSuccess"},
        {R"({"id":"7","result":1,"message":2})", "message"},
        {R"({"id":"7","result":1})", "result"},
        {R"([{"isSuccess":true,"result":"t"}])", ""},
        {R"("token")", ""},
        {"null", "", ErrorKind::valueNotFound},
        {"", "", ErrorKind::dataCorrupted},
        {R"({"isSuccess":true,)", "", ErrorKind::dataCorrupted},
    });
}

TEST(WebResponnseTest, HistoryPageDecodesItsRowsAndPaging) {
    // Rows keep payload order. The first row's unknown keys beyond its fields are not needed, and
    // the second row's nested files list decodes into records holding "url".
    auto page = decodeOk<WebResponseConversationByUUID>(R"({"isSuccess":true,"message":"","id":0,"pageSize":15,
        "pageNumber":1,"totalPages":3,"totalRecords":31,
        "result":[{"id":2,"content":"newest","isFromWidget":true},{"id":1,"type":"file","files":[{"url":"u"}]}]})");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->pageSize, 15);
    EXPECT_EQ(page->pageNumber, 1);
    EXPECT_EQ(page->totalPages, 3);
    EXPECT_EQ(page->totalRecords, 31);
    ASSERT_EQ(page->result->size(), 2u);
    EXPECT_EQ((*page->result)[0].id, 2);
    EXPECT_EQ((*page->result)[0].isFromWidget, true);
    // Rows decode by the message rule: initial values do not survive.
    EXPECT_FALSE((*page->result)[0].isFailed.has_value());
    EXPECT_EQ((*page->result)[1].files->front().url, "u");

    // An empty result list is present while the paging counts are absent. A payload without
    // "result" leaves the list absent.
    auto noPaging = decodeOk<WebResponseConversationByUUID>(R"({"isSuccess":true,"result":[]})");
    ASSERT_TRUE(noPaging);
    EXPECT_FALSE(noPaging->totalPages.has_value());
    ASSERT_TRUE(noPaging->result.has_value());
    EXPECT_TRUE(noPaging->result->empty());

    auto noResult = decodeOk<WebResponseConversationByUUID>(R"({"isSuccess":true})");
    ASSERT_TRUE(noResult);
    EXPECT_FALSE(noResult->result.has_value());

    expectKeyKinds<WebResponseConversationByUUID>("{}", {{"isSuccess", Kind::boolean},
                                                         {"message", Kind::text},
                                                         {"id", Kind::integer},
                                                         {"pageSize", Kind::integer},
                                                         {"pageNumber", Kind::integer},
                                                         {"totalPages", Kind::integer},
                                                         {"totalRecords", Kind::integer}});
}

TEST(WebResponnseTest, HistoryPageFailsAsAWholeAtTheFirstFailureInReadingOrder) {
    // Each row needs its id: a row without one is keyNotFound at "result[1].id", even though every
    // envelope key may be missing. Errors inside a row's files carry the full path, such as
    // "result[0].files[1].isLocalFile".
    expectFailures<WebResponseConversationByUUID>({
        {R"({"result":[{"id":1},null]})", "result[1]", ErrorKind::valueNotFound},
        {R"({"result":[{"id":1},{"content":"no id"}]})", "result[1].id", ErrorKind::keyNotFound},
        {R"({"result":[{"id":1},{"id":"2"}]})", "result[1].id"},
        {R"({"result":[{"id":1,"files":[{},{"isLocalFile":"yes"}]}]})", "result[0].files[1].isLocalFile"},
        {R"({"result":{"id":1}})", "result"},
        {R"({"result":"[]"})", "result"},
        // "pageNumber" is read before "pageSize", and "id" before the paging keys.
        {R"({"pageSize":"15","pageNumber":"1"})", "pageNumber"},
        {R"({"totalPages":"3","id":"0"})", "id"},
        {R"({"totalRecords":1.5,"totalPages":true,"pageSize":[]})", "pageSize"},
        {R"({"totalRecords":1.5,"totalPages":3})", "totalRecords"},
        // "result" is read before "id".
        {R"({"id":"x","result":[null]})", "result[0]", ErrorKind::valueNotFound},
        {R"({"message":5,"result":[null]})", "message"},
        {R"([{"isSuccess":true,"result":[]}])", ""},
    });
}

} // namespace
