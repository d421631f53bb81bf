/*
 * Tests the upload-file records UploadFilesData, UploadFilesDataNew and FileUploadData, the
 * generic WebResponseNew wrapper and the WebResonseUploadFile envelope. A shared template first
 * checks that each encodable record reads empty and all-null objects as having no fields, and that
 * it writes nothing when empty. Later cases check exact-case key matching and that present empty
 * strings, empty lists and false survive. They also check that a failure inside a nested record or
 * list fails the enclosing record, with a dotted and indexed path.
 */
#include "records/UploadFilesData.h"
#include "records/UploadFilesDataModel.h"

#include "RecordTestSupport.h"

#include <gtest/gtest.h>

using namespace zorvane;
using namespace zorvane::recordtest;

namespace {

// Each encodable record of the family: empty and all-null objects decode with every field absent,
// and an empty record is an empty object both ways.
template <class R> void expectEmptyBothWays(std::string_view allNull) {
    // Both payloads run through the same checks. SCOPED_TRACE puts the payload into any failure
    // message so the two runs can be told apart.
    for (std::string_view payload : {std::string_view("{}"), allNull}) {
        SCOPED_TRACE(payload);
        auto decoded = decodeOk<R>(payload);
        ASSERT_TRUE(decoded);
        EXPECT_TRUE(presentFields(*decoded).empty());
        // Re-encoding the decoded record must also give "{}", so a key that arrived as null is not
        // written back.
        EXPECT_TRUE(encodesTo(*decoded, "{}"));
    }
    EXPECT_TRUE(encodesTo(R{}, "{}"));
}

TEST(UploadFilesDataTest, EmptyRecordsAreEmptyObjects) {
    expectEmptyBothWays<UploadFilesData>(R"({"documentOrignalName":null,"documentName":null,"documentType":null})");
    expectEmptyBothWays<UploadFilesDataNew>(R"({"tempChatID":null,"file":null,"fileName":null,"contentType":null})");
    expectEmptyBothWays<WebResponseNew<UploadFilesDataModel>>(R"({"uploadFilesData":null})");
    expectEmptyBothWays<FileUploadData>(
        R"({"files":null,"type":null,"icon":null,"documentName":null,"isLocalFile":null})");

    // The envelope is checked here only on decode, outside the template, with its four keys all
    // null.
    auto envelope = decodeOk<WebResonseUploadFile>(R"({"isSuccess":null,"message":null,"result":null,"id":null})");
    ASSERT_TRUE(envelope);
    EXPECT_TRUE(presentFields(*envelope).empty());
}

TEST(UploadFilesDataTest, KeysAndKinds) {
    expectKeyKinds<UploadFilesData>(
        "{}", {{"documentOrignalName", Kind::text}, {"documentName", Kind::text}, {"documentType", Kind::text}});
    expectKeyKinds<UploadFilesDataNew>(
        "{}", {{"tempChatID", Kind::text}, {"file", Kind::text}, {"fileName", Kind::text}, {"contentType", Kind::text}});
    expectKeyKinds<FileUploadData>("{}", {{"files", Kind::textList},
                                          {"type", Kind::text},
                                          {"icon", Kind::text},
                                          {"documentName", Kind::text},
                                          {"isLocalFile", Kind::boolean}});
    expectKeyKinds<WebResonseUploadFile>("{}",
                                         {{"isSuccess", Kind::boolean}, {"message", Kind::text}, {"id", Kind::integer}});

    // "tempChatId" and "FileName" differ in case from the record's "tempChatID" and "fileName", so
    // both are ignored.
    auto newItem = decodeOk<UploadFilesDataNew>(R"({"tempChatId":"t","FileName":"f"})");
    ASSERT_TRUE(newItem);
    EXPECT_TRUE(presentFields(*newItem).empty());
    // Neither "documentOriginalName" nor "documentOrignalname" matches the key
    // "documentOrignalName", so the record stays empty.
    auto stored = decodeOk<UploadFilesData>(R"({"documentOriginalName":"a","documentOrignalname":"b"})");
    ASSERT_TRUE(stored);
    EXPECT_TRUE(presentFields(*stored).empty());
}

TEST(UploadFilesDataTest, PresentEmptyAndFalseValuesAreKept) {
    auto item = decodeOk<UploadFilesDataNew>(R"({"fileName":""})");
    ASSERT_TRUE(item);
    EXPECT_EQ(item->fileName, "");
    EXPECT_TRUE(encodesTo(*item, R"({"fileName":""})"));

    // False and an empty list are present values. They decode as set, not absent, and are written
    // back as given.
    auto local = decodeOk<FileUploadData>(R"({"isLocalFile":false,"files":[]})");
    ASSERT_TRUE(local);
    EXPECT_EQ(local->isLocalFile, false);
    ASSERT_TRUE(local->files.has_value());
    EXPECT_TRUE(local->files->empty());
    EXPECT_TRUE(encodesTo(*local, R"({"isLocalFile":false,"files":[]})"));

    // An empty string inside the files list is a real element and is kept in place.
    EXPECT_TRUE(encodesTo(FileUploadData{.files = std::vector<std::string>{"a", ""}, .type = "pdf"},
                          R"({"files":["a",""],"type":"pdf"})"));
    expectRoundTrip(FileUploadData{.files = std::vector<std::string>{"x"}, .icon = "", .isLocalFile = true});
    expectRoundTrip(UploadFilesDataNew{.tempChatID = "t", .file = "aGk=", .fileName = "hi.txt", .contentType = "text/plain"});
    expectRoundTrip(UploadFilesData{.documentOrignalName = "A.pdf", .documentName = "1.pdf", .documentType = "application/pdf"});
}

TEST(UploadFilesDataTest, NestedRecordsAndListsFailTheirEnclosingRecord) {
    // With isLocalFile 1 and files "a", the error names "files", which is read first. A null
    // element in the list is valueNotFound at its index.
    expectFailures<FileUploadData>({
        {R"({"files":["a",null]})", "files[1]", ErrorKind::valueNotFound},
        {R"({"files":["a",5]})", "files[1]"},
        {R"({"files":"a"})", "files"},
        {R"({"isLocalFile":1,"files":"a"})", "files"},
        {R"({"isLocalFile":"true"})", "isLocalFile"},
        {R"([])", ""},
    });
    // The wrapped value must be an object. Text or an array fails at "uploadFilesData", and a bad
    // inner field is reported under "uploadFilesData.documentName".
    expectFailures<WebResponseNew<UploadFilesDataModel>>({
        {R"({"uploadFilesData":"x"})", "uploadFilesData"},
        {R"({"uploadFilesData":[]})", "uploadFilesData"},
        {R"({"uploadFilesData":{"documentName":5}})", "uploadFilesData.documentName"},
        {"true", ""},
    });
    // With all three keys wrong, the error names "documentOrignalName", the first in the record's
    // order. A bare null at the top is valueNotFound with an empty path.
    expectFailures<UploadFilesData>({
        {R"({"documentType":1,"documentName":2,"documentOrignalName":3})", "documentOrignalName"},
        {"null", "", ErrorKind::valueNotFound},
    });
}

TEST(UploadFilesDataTest, GenericWrapperHasTheSameFormForEveryType) {
    // An empty inner object is a present value with no fields, and it encodes back as "{}" under
    // the same key.
    auto present = decodeOk<WebResponseNew<UploadFilesDataModel>>(R"({"uploadFilesData":{}})");
    ASSERT_TRUE(present);
    ASSERT_TRUE(present->uploadFilesData.has_value());
    EXPECT_TRUE(presentFields(*present->uploadFilesData).empty());
    EXPECT_TRUE(encodesTo(*present, R"({"uploadFilesData":{}})"));

    // The wrapper over files is filled with an UploadFilesData and encodes under the same
    // "uploadFilesData" key as the wrapper over UploadFilesDataModel.
    WebResponseNew<files> other;
    other.uploadFilesData = UploadFilesData{.documentName = "a"};
    EXPECT_TRUE(encodesTo(other, R"({"uploadFilesData":{"documentName":"a"}})"));
    expectRoundTrip(other);
}

TEST(UploadFilesDataTest, MultipartReplyFollowsTheEnvelopeRule) {
    // An empty result list stays present, while a payload without "result" leaves it absent.
    auto emptyList = decodeOk<WebResonseUploadFile>(R"({"isSuccess":true,"result":[]})");
    ASSERT_TRUE(emptyList);
    ASSERT_TRUE(emptyList->result.has_value());
    EXPECT_TRUE(emptyList->result->empty());

    auto noResult = decodeOk<WebResonseUploadFile>(R"({"isSuccess":true})");
    ASSERT_TRUE(noResult);
    EXPECT_FALSE(noResult->result.has_value());

    // Keys the row does not have, such as "size" and "url", are dropped, leaving "documentName" as
    // the first row's only present field.
    auto reply = decodeOk<WebResonseUploadFile>(
        R"({"isSuccess":true,"message":"","id":3,"result":[{"documentName":"1.png","size":12,"url":"x"},{}]})");
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->result->size(), 2u);
    EXPECT_EQ((*reply->result)[0].documentName, "1.png");
    EXPECT_EQ(presentFields((*reply->result)[0]), std::vector<std::string>{"documentName"});

    // A text id would also fail, but result is read first, so "result[0]" is named. With message 5
    // and a text id, "message" is named, so message is read before id.
    expectFailures<WebResonseUploadFile>({
        {R"({"result":[{"documentName":"ok"},{"documentName":5}]})", "result[1].documentName"},
        {R"({"result":[{"documentName":"ok"},null]})", "result[1]", ErrorKind::valueNotFound},
        {R"({"result":["1.png"]})", "result[0]"},
        {R"({"result":{}})", "result"},
        {R"({"isSuccess":1})", "isSuccess"},
        {R"({"id":"3","result":[null]})", "result[0]", ErrorKind::valueNotFound},
        {R"({"id":"3","message":5})", "message"},
        {R"([{"isSuccess":true,"result":[]}])", ""},
    });
}

} // namespace
