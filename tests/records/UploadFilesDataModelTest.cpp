/*
 * Tests the JSON form of the upload item UploadFilesDataModel, the stored-file record
 * UploadNewFilesData, the files wrapper and the MultiFilesResponseModel reply. The checks go
 * through the RecordTestSupport helpers as used here: encodesTo compares an encoding against
 * expected text, and decodeOk returns a decoded record that is checked for success. presentFields
 * lists the fields that hold a value, and expectFailures pairs bad payloads with the path the
 * error must name. Together they fix which keys are written, that missing and null keys read as
 * absent, and where a failing decode reports itself.
 */
#include "records/UploadFilesDataModel.h"

#include "RecordTestSupport.h"

#include <gtest/gtest.h>

using namespace zorvane;
using namespace zorvane::recordtest;

namespace {

// A default item encodes to an empty object, so absent fields are left out rather than written as
// null.
TEST(UploadFilesDataModelTest, ItemWritesOnlyItsPresentFields) {
    EXPECT_TRUE(encodesTo(UploadFilesDataModel{}, "{}"));

    UploadFilesDataModel item;
    item.file = "aGVsbG8=";
    item.fileName = "hello.txt";
    item.contentType = "application/octet-stream";
    EXPECT_TRUE(encodesTo(item, R"({"file":"aGVsbG8=","fileName":"hello.txt","contentType":"application/octet-stream"})"));

    // An empty caption counts as present and is written as "". The expected text puts tempChatID
    // first even though it was set later, matching the record's field order rather than the order
    // of assignment.
    item.caption = "";
    item.tempChatID = "8C1F6B9E";
    item.conversationUId = "c-uid";
    EXPECT_TRUE(encodesTo(item, R"({"tempChatID":"8C1F6B9E","file":"aGVsbG8=","fileName":"hello.txt",
        "contentType":"application/octet-stream","conversationUId":"c-uid","caption":""})"));
    expectRoundTrip(item);
}

TEST(UploadFilesDataModelTest, UploadBodyIsAnArrayOfItemsInOrder) {
    // A vector of items encodes as a JSON array that keeps item order. An empty vector becomes
    // "[]" rather than being left out.
    const std::vector<UploadFilesDataModel> body{UploadFilesDataModel{.fileName = "first.png", .caption = ""},
                                                 UploadFilesDataModel{.fileName = "second.pdf"}};
    EXPECT_TRUE(encodesTo(body, R"([{"fileName":"first.png","caption":""},{"fileName":"second.pdf"}])"));
    EXPECT_TRUE(encodesTo(std::vector<UploadFilesDataModel>{}, "[]"));
}

TEST(UploadFilesDataModelTest, ItemAndStoredFileKeysAndKinds) {
    expectKeyKinds<UploadFilesDataModel>("{}", {{"tempChatID", Kind::text},
                                                {"file", Kind::text},
                                                {"fileName", Kind::text},
                                                {"contentType", Kind::text},
                                                {"conversationUId", Kind::text},
                                                {"caption", Kind::text}});
    expectKeyKinds<UploadNewFilesData>("{}", {{"documentName", Kind::text},
                                              {"documentType", Kind::text},
                                              {"tempChatId", Kind::text},
                                              {"documentOrignalName", Kind::text},
                                              {"caption", Kind::text}});

    // Keys match only with exact case. "tempChatId" and "conversationUid" differ from the record's
    // "tempChatID" and "conversationUId", so both are ignored and no field is present.
    auto item = decodeOk<UploadFilesDataModel>(R"({"tempChatId":"t","conversationUid":"c"})");
    ASSERT_TRUE(item);
    EXPECT_TRUE(presentFields(*item).empty());
    // Neither "documentOriginalName" nor "documentOrignalname" equals "documentOrignalName", and
    // this record's key is "tempChatId", so "tempChatID" is ignored here as well.
    auto stored = decodeOk<UploadNewFilesData>(R"({"documentOriginalName":"a","documentOrignalname":"b","tempChatID":"c"})");
    ASSERT_TRUE(stored);
    EXPECT_TRUE(presentFields(*stored).empty());

    // With both caption and file wrongly typed, the error names "file", which the record declares
    // before caption. A top-level array fails with an empty path.
    expectFailures<UploadFilesDataModel>({
        {R"({"caption":1,"file":2})", "file"},
        {R"({"contentType":["image/png"]})", "contentType"},
        {R"([{}])", ""},
    });
    expectRoundTrip(UploadNewFilesData{.documentName = "1714557600.pdf",
                                       .documentType = "application/pdf",
                                       .tempChatId = "8C1F6B9E",
                                       .documentOrignalName = "Invoice.pdf",
                                       .caption = ""});
}

TEST(UploadFilesDataModelTest, WrapperListIsRequired) {
    // Unlike the other records, files requires its list: the list is written even when empty, and
    // decoding without it fails.
    EXPECT_TRUE(encodesTo(files{}, R"({"files":[]})"));
    auto empty = decodeOk<files>(R"({"files":[]})");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->files.empty());

    auto two = decodeOk<files>(R"({"files":[{"fileName":"a"},{}]})");
    ASSERT_TRUE(two);
    ASSERT_EQ(two->files.size(), 2u);
    EXPECT_EQ(two->files[0].fileName, "a");
    expectRoundTrip(*two);

    // A missing "files" key is keyNotFound and null is valueNotFound. A null element is reported
    // at its index, and a bad inner field at an indexed, dotted path such as "files[1].fileName".
    expectFailures<files>({
        {"{}", "files", ErrorKind::keyNotFound},
        {R"({"files":null})", "files", ErrorKind::valueNotFound},
        {R"({"files":{}})", "files"},
        {R"({"files":[{},null]})", "files[1]", ErrorKind::valueNotFound},
        {R"({"files":[{},{"fileName":5}]})", "files[1].fileName"},
    });
}

TEST(UploadFilesDataModelTest, ReplyDecodesAnyFieldAsAbsent) {
    // Every reply field is optional, so an empty object and an object whose four keys are all null
    // both decode with nothing present.
    auto empty = decodeOk<MultiFilesResponseModel>("{}");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(presentFields(*empty).empty());
    auto nulls = decodeOk<MultiFilesResponseModel>(R"({"id":null,"isSuccess":null,"message":null,"result":null})");
    ASSERT_TRUE(nulls);
    EXPECT_TRUE(presentFields(*nulls).empty());

    // An empty result list is still present, and it is distinct from a missing result.
    auto emptyList = decodeOk<MultiFilesResponseModel>(R"({"isSuccess":true,"result":[]})");
    ASSERT_TRUE(emptyList);
    ASSERT_TRUE(emptyList->result.has_value());
    EXPECT_TRUE(emptyList->result->empty());

    // The unknown key "extra" is ignored, and the empty object in the list becomes an entry with
    // no fields present.
    auto reply = decodeOk<MultiFilesResponseModel>(R"({"id":0,"isSuccess":true,"message":"Uploaded","result":[
        {"documentName":"1714557600.png","documentType":"image/png","tempChatId":"8C1F6B9E",
         "documentOrignalName":"photo.png","caption":"Snow","extra":1},{}]})");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->id, 0);
    EXPECT_EQ(reply->isSuccess, true);
    ASSERT_EQ(reply->result->size(), 2u);
    EXPECT_EQ((*reply->result)[0].documentOrignalName, "photo.png");
    EXPECT_EQ((*reply->result)[0].caption, "Snow");
    EXPECT_TRUE(presentFields((*reply->result)[1]).empty());

    expectKeyKinds<MultiFilesResponseModel>("{}",
                                            {{"id", Kind::integer}, {"isSuccess", Kind::boolean}, {"message", Kind::text}});
}

TEST(UploadFilesDataModelTest, ReplyFailsAsAWholeAtTheFirstKeyInDeclarationOrder) {
    // The first bad key in reading order fails the whole reply. For example, with result 5,
    // isSuccess 1 and id "x", the error names "id" even though that key comes last in the payload.
    expectFailures<MultiFilesResponseModel>({
        {R"({"isSuccess":1})", "isSuccess"},
        {R"({"isSuccess":"true"})", "isSuccess"},
        {R"({"result":[{},null]})", "result[1]", ErrorKind::valueNotFound},
        {R"({"result":[{"documentName":"a"},{"caption":false}]})", "result[1].caption"},
        {R"({"result":{}})", "result"},
        // Its own order "id", "isSuccess", "message", "result", unlike the envelopes.
        {R"({"result":5,"isSuccess":1,"id":"x"})", "id"},
        {R"({"result":5,"message":1,"isSuccess":"x"})", "isSuccess"},
        {R"({"result":5,"message":1})", "message"},
        {R"([{"isSuccess":true}])", ""},
        {"false", ""},
    });
}

TEST(UploadFilesDataModelTest, ReplyIsMadeWholeAndEncodesOnlyWhatIsPresent) {
    // The constructor takes id, isSuccess, message and result in that order. A nullopt argument
    // leaves that key out of the encoding.
    EXPECT_TRUE(encodesTo(MultiFilesResponseModel(std::nullopt, std::nullopt, std::nullopt, std::nullopt), "{}"));

    // Id 7, false and an empty message are all present values and are written. The default-built
    // second entry encodes as "{}".
    const MultiFilesResponseModel reply(7, false, "",
                                        std::vector<UploadNewFilesData>{UploadNewFilesData{.documentName = "a"}, {}});
    EXPECT_TRUE(encodesTo(reply, R"({"id":7,"isSuccess":false,"message":"","result":[{"documentName":"a"},{}]})"));
    expectRoundTrip(reply);
    // The empty result list is present, so it survives the round trip as "[]" instead of becoming
    // absent.
    expectRoundTrip(MultiFilesResponseModel(std::nullopt, true, std::nullopt, std::vector<UploadNewFilesData>{}));
}

} // namespace
