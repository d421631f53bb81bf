/*
 * Checks the client's text-to-JSON helpers, the indented-JSON parameter encoder and the upload
 * reply decoder against what each returns on good and bad input. Each test gets a fresh fixture,
 * so the captured log starts empty and `log.lines()` shows whether a helper printed anything.
 * `jsonToDictionary` and `jsonToDictionaryArray` return absent for any text whose top-level shape
 * is wrong. `convertToDictionary` instead separates text that does not parse (absent) from JSON of
 * another shape (an empty map). `MultiFilesResponseModel::fromJSON` is expected to print exactly
 * one error line for each failure.
 */
#include "client/ApiClient.h"
#include "client/CustomJSONEncoding.h"
#include "platform/json/Json.h"
#include "records/UploadFilesDataModel.h"
#include "support/JsonAssertions.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace zorvane {
namespace {

using testing::jsonEquals;

// Members are built in declaration order, so `env` exists before `log` binds to its sink, and the
// reference stays valid for as long as the fixture lives.
class JsonConversionsTest : public ::testing::Test {
  protected:
    testing::TestEnvironment env;
    CapturingSink& log = env.log();
    ApiClient client;
};

// --- text to generic JSON --------------------------------------------------------------------------

TEST_F(JsonConversionsTest, JsonToDictionaryAcceptsOnlyAnObjectAndNeverPrints) {
    auto one = client.jsonToDictionary(R"({"a":1})");
    ASSERT_TRUE(one.has_value());
    EXPECT_EQ(one->size(), 1u);
    EXPECT_EQ(one->at("a"), boost::json::value(1));

    // Arrays, scalars, null, empty text, garbage and a truncated object must each be refused, so
    // only a top-level object gets through.
    for (const char* text : {R"([{"a":1}])", R"("text")", "1", "true", "null", "", "not json", R"({"a":)"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(client.jsonToDictionary(text).has_value());
    }
    // None of these failures may write to the log, unlike `fromJSON` further down.
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(JsonConversionsTest, JsonToDictionaryArrayKeepsOrderAndRefusesAnyElementThatIsNotAnObject) {
    auto empty = client.jsonToDictionaryArray("[]");
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->empty());

    auto two = client.jsonToDictionaryArray(R"([{"n":1},{"n":2}])");
    ASSERT_TRUE(two.has_value());
    ASSERT_EQ(two->size(), 2u);
    EXPECT_EQ((*two)[0].at("n"), boost::json::value(1));
    EXPECT_EQ((*two)[1].at("n"), boost::json::value(2));

    // A single non-object element, as in `[{"n":1},2]`, refuses the whole array rather than being
    // skipped. A top-level object and a nested array are refused as well.
    for (const char* text : {R"([{"n":1},2])", R"({"n":1})", "[[]]", "", "not json"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(client.jsonToDictionaryArray(text).has_value());
    }
    EXPECT_TRUE(log.lines().empty());
}

// Eleven elements make the keys reach two digits, so index 10 must appear under the key "10".
TEST_F(JsonConversionsTest, ConvertToDictionaryKeysObjectsByTheirPositionInDecimal) {
    std::string eleven = "[";
    // Builds `[{"i":0},{"i":1},...,{"i":10}]`, putting a comma before every element after the
    // first.
    for (int i = 0; i < 11; ++i) eleven += (i ? ",{\"i\":" : "{\"i\":") + std::to_string(i) + "}";
    eleven += "]";
    auto map = client.convertToDictionary(eleven);
    ASSERT_TRUE(map.has_value());
    ASSERT_EQ(map->size(), 11u);
    for (int i = 0; i < 11; ++i) EXPECT_EQ(map->at(std::to_string(i)).at("i"), boost::json::value(i));
    EXPECT_EQ(map->count("10"), 1u);
}

TEST_F(JsonConversionsTest, ConvertToDictionaryGivesAnEmptyMapForJsonOfAnotherShapeAndAbsentOnlyForNonJson) {
    // Valid JSON that is not an array made only of objects gives a present but empty map. This
    // includes an empty array and a mixed array.
    for (const char* text : {R"({"a":1})", "[]", "[1,2]", R"([{"a":1},2])"}) {
        SCOPED_TRACE(text);
        auto map = client.convertToDictionary(text);
        ASSERT_TRUE(map.has_value());
        EXPECT_TRUE(map->empty());
    }
    // Only text that fails to parse, including an unterminated array, gives absent.
    for (const char* text : {"not json", "", "[{"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(client.convertToDictionary(text).has_value());
    }
    EXPECT_TRUE(log.lines().empty());
}

// --- the indented-JSON parameter encoder ----------------------------------------------------------

URLRequest requestTo(std::string url) {
    // Every encoder case starts from a POST with no headers and no body. Any body or Content-Type
    // seen afterwards therefore came from the encoder.
    URLRequest request;
    request.url = std::move(url);
    request.method = "POST";
    return request;
}

TEST_F(JsonConversionsTest, EncoderLeavesTheRequestAloneWithoutParameters) {
    // `std::nullopt` means no parameters at all, so the request comes back with no body and no
    // Content-Type.
    auto encoded = CustomJSONEncoding().encode(requestTo("http://127.0.0.1/x"), std::nullopt);
    ASSERT_TRUE(encoded.ok());
    EXPECT_FALSE(encoded->body.has_value());
    EXPECT_FALSE(encoded->value("Content-Type").has_value());
}

TEST_F(JsonConversionsTest, EncoderWritesAnIndentedBodyAndAddsTheJsonTypeOnlyWhenNoneIsSet) {
    const Parameters parameters{{"name", boost::json::value("Ann")},
                                {"nested", boost::json::value{{"list", {1, 2, nullptr}}, {"yes", true}}}};
    // The compact form is only a comparison target, because `jsonEquals` compares values and
    // ignores the indentation of the real body.
    const char* expected = R"({"name":"Ann","nested":{"list":[1,2,null],"yes":true}})";

    auto plain = CustomJSONEncoding().encode(requestTo("http://127.0.0.1/x"), parameters);
    ASSERT_TRUE(plain.ok());
    ASSERT_TRUE(plain->body.has_value());
    const std::string body(plain->body->begin(), plain->body->end());
    EXPECT_TRUE(jsonEquals(body, expected));
    // A newline in the body is the evidence of pretty-printing, since compact output would contain
    // none.
    EXPECT_NE(body.find('\n'), std::string::npos) << "indented: " << body;
    EXPECT_EQ(plain->value("Content-Type"), "application/json");

    // An existing Content-Type is kept, but the existing body is replaced: the "old" bytes must
    // not survive into the output.
    URLRequest typed = requestTo("http://127.0.0.1/x");
    typed.setValue("text/plain", "Content-Type");
    typed.body = Bytes{'o', 'l', 'd'};
    auto kept = CustomJSONEncoding().encode(typed, parameters);
    ASSERT_TRUE(kept.ok());
    EXPECT_EQ(kept->value("Content-Type"), "text/plain");
    EXPECT_TRUE(jsonEquals(std::string(kept->body->begin(), kept->body->end()), expected));
}

TEST_F(JsonConversionsTest, EncoderFailsOnARequestItCannotSendOrAValueJsonCannotCarry) {
    // The request is checked even without parameters. An unparsable URL fails, and an ftp scheme
    // fails even with an empty parameter set.
    EXPECT_FALSE(CustomJSONEncoding().encode(requestTo("not a url"), std::nullopt).ok());
    EXPECT_FALSE(CustomJSONEncoding().encode(requestTo("ftp://127.0.0.1/x"), Parameters{}).ok());

    // NaN and infinity have no JSON spelling. Placing them in an array inside an object checks
    // that the encoder looks below the top level.
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(bad);
        const Parameters parameters{{"deep", boost::json::value{{"x", {1.0, bad}}}}};
        auto encoded = CustomJSONEncoding().encode(requestTo("http://127.0.0.1/x"), parameters);
        ASSERT_FALSE(encoded.ok()) << "a body that no longer says what was given must not be sent";
        EXPECT_EQ(encoded.error().kind, ErrorKind::invalidValue);
        // The failure is classed as `invalidValue`, and its message must carry the
        // `jsonEncodingFailed` marker.
        EXPECT_NE(encoded.error().message.find("jsonEncodingFailed"), std::string::npos) << encoded.error().message;
    }
}

TEST_F(JsonConversionsTest, EncoderServesAsTheClientsParameterEncoder) {
    // Assigning to `ParameterEncoder` shows that the encoder can be called with a request and
    // parameters, in the form the client stores it.
    const ParameterEncoder encoder = CustomJSONEncoding();
    auto encoded = encoder(requestTo("http://127.0.0.1/x"), Parameters{{"a", boost::json::value(1)}});
    ASSERT_TRUE(encoded.ok());
    EXPECT_TRUE(jsonEquals(std::string(encoded->body->begin(), encoded->body->end()), R"({"a":1})"));
}

// --- the upload reply from text --------------------------------------------------------------------

TEST_F(JsonConversionsTest, UploadReplyFromJsonReadsEveryFieldAndLeavesMissingOnesAbsent) {
    // An empty object decodes successfully, with every optional left unset rather than defaulted
    // to zero, false or empty.
    auto empty = MultiFilesResponseModel::fromJSON("{}");
    ASSERT_TRUE(empty.has_value());
    EXPECT_FALSE(empty->id || empty->isSuccess || empty->message || empty->result);

    auto full = MultiFilesResponseModel::fromJSON(
        R"({"id":7,"isSuccess":true,"message":"ok","result":[{"documentName":"a1.pdf","tempChatId":"t1"}]})");
    ASSERT_TRUE(full.has_value());
    EXPECT_EQ(full->id, 7);
    EXPECT_EQ(full->isSuccess, true);
    EXPECT_EQ(full->message, "ok");
    ASSERT_TRUE(full->result.has_value());
    ASSERT_EQ(full->result->size(), 1u);
    EXPECT_EQ(full->result->front().documentName, "a1.pdf");
    EXPECT_EQ(full->result->front().tempChatId, "t1");
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(JsonConversionsTest, UploadReplyFromJsonPrintsTheErrorAndGivesAbsentWhenItDoesNotDecode) {
    // Each text fails a different way: a wrong field type, `result` as an object instead of an
    // array, unparsable text, empty text, and a top-level array.
    for (const char* text : {R"({"isSuccess":"yes"})", R"({"result":{}})", "not json", "", "[]"}) {
        SCOPED_TRACE(text);
        // Clearing the log each time makes the one-line count apply to this text alone.
        log.clear();
        EXPECT_FALSE(MultiFilesResponseModel::fromJSON(text).has_value());
        const auto lines = log.lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_TRUE(lines.front().starts_with("Error decoding JSON: ")) << lines.front();
        // The line must carry some detail after the prefix, not the prefix alone.
        EXPECT_GT(lines.front().size(), std::string("Error decoding JSON: ").size());
    }
}

} // namespace
} // namespace zorvane
