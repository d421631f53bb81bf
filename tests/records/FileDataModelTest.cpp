/*
 * Checks FileDataModel's JSON coding in both directions. All eight keys are optional. Decoding
 * treats null the same as a missing key, and encoding leaves absent fields out, so an empty or
 * all-null record reads and writes as {}. Present false and empty strings are kept and written. A
 * key with the wrong kind fails at the first field in the record's reading order.
 */
#include "records/FileDataModel.h"

#include "RecordTestSupport.h"

#include <gtest/gtest.h>

using namespace zorvane;
using namespace zorvane::recordtest;

namespace {

TEST(FileDataModelTest, EmptyEntryIsAnEmptyObjectBothWays) {
    EXPECT_TRUE(encodesTo(FileDataModel{}, "{}"));
    auto decoded = decodeOk<FileDataModel>("{}");
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(presentFields(*decoded).empty());
    EXPECT_TRUE(encodesTo(*decoded, "{}"));

    // null decodes as absent, so it is not written back: the null members vanish on re-encode.
    auto allNull = decodeOk<FileDataModel>(R"({"url":null,"type":null,"icon":null,"documentName":null,
        "documentOriginalName":null,"isLocalFile":null,"fileLocalUri":null,"caption":null})");
    ASSERT_TRUE(allNull);
    EXPECT_TRUE(presentFields(*allNull).empty());
    EXPECT_TRUE(encodesTo(*allNull, "{}"));
}

TEST(FileDataModelTest, EveryKeyTakesOnlyItsOwnKind) {
    expectKeyKinds<FileDataModel>("{}", {{"url", Kind::text},
                                         {"type", Kind::text},
                                         {"icon", Kind::text},
                                         {"documentName", Kind::text},
                                         {"documentOriginalName", Kind::text},
                                         {"isLocalFile", Kind::boolean},
                                         {"fileLocalUri", Kind::text},
                                         {"caption", Kind::text}});
}

// false and "" are real values, so they are written. The null caption is dropped on decode and so
// it is not written either.
TEST(FileDataModelTest, PresentFalseAndEmptyTextAreKeptAndWritten) {
    auto decoded = decodeOk<FileDataModel>(R"({"isLocalFile":false,"url":"","caption":null})");
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->isLocalFile, false);
    EXPECT_EQ(decoded->url, "");
    EXPECT_FALSE(decoded->caption.has_value());
    EXPECT_TRUE(encodesTo(*decoded, R"({"isLocalFile":false,"url":""})"));

    EXPECT_TRUE(encodesTo(FileDataModel{.isLocalFile = true}, R"({"isLocalFile":true})"));
}

// These are near-miss spellings and different letter case. None of them fills a field, and none is
// carried through to the encoded output.
TEST(FileDataModelTest, KeysOfOtherRecordsAreIgnoredAndDropped) {
    auto decoded = decodeOk<FileDataModel>(
        R"({"documentOrignalName":"a","documentOrignalname":"b","DocumentName":"c","URL":"d","extra":[1,{}]})");
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(presentFields(*decoded).empty());
    EXPECT_TRUE(encodesTo(*decoded, "{}"));
}

TEST(FileDataModelTest, FailsAtTheFirstWrongKeyInReadingOrder) {
    expectFailures<FileDataModel>({
        {R"({"isLocalFile":"true"})", "isLocalFile"},
        {R"({"url":12})", "url"},
        // "url" is read before "isLocalFile", and "type" before "caption", whatever the text's order.
        {R"({"isLocalFile":1,"url":12})", "url"},
        {R"({"caption":true,"type":[]})", "type"},
        {R"([{"url":"x"}])", ""},
        {R"("x")", ""},
        {"null", "", ErrorKind::valueNotFound},
    });
}

TEST(FileDataModelTest, FullEntryRoundTrips) {
    // Every field is set here, including an empty icon, so the round trip covers each key with a
    // present value.
    expectRoundTrip(FileDataModel{.url = "aGk=",
                                  .type = "image/png",
                                  .icon = "",
                                  .documentName = "photo.png",
                                  .documentOriginalName = "My photo.png",
                                  .isLocalFile = true,
                                  .fileLocalUri = "file:///tmp/photo.png",
                                  .caption = "Snow"});
    EXPECT_TRUE(encodesTo(FileDataModel{.url = "u", .documentOriginalName = "o"},
                          R"({"url":"u","documentOriginalName":"o"})"));
}

} // namespace
