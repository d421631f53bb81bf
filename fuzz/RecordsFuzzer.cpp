// Arbitrary bytes through every record decoder: nothing may crash, leak or trip a sanitizer, and a
// record that decodes must encode, decode again and encode to the same JSON.

#include "platform/json/Json.h"
#include "platform/json/RecordCoder.h"
#include "records/Conversations.h"
#include "records/ConversationsByUUID.h"
#include "records/JSONSerializable.h"
#include "records/NewChatMessage.h"
#include "records/ReadReceiptRequest.h"
#include "records/RecieveMessage.h"
#include "records/RefreshTokenResponse.h"
#include "records/SendMessageModel.h"
#include "records/UploadFilesData.h"
#include "records/UploadFilesDataModel.h"
#include "records/UserChatSettingModel.h"
#include "records/WebResponseForOrganization.h"
#include "records/WebResponseForTopics.h"
#include "records/WebResponnse.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace zorvane;

namespace {

template <class T> void check(const boost::json::value& value, const json::DecodeOptions& options = {}) {
    auto decoded = json::decodeValue<T>(value, options);
    if (!decoded) {
        if (decoded.error().message.empty()) std::abort();
        return;
    }
    if constexpr (json::CodingTraits<T>::encodable) {
        auto first = json::encode(*decoded);
        if (!first) std::abort(); // decoded values are always finite
        auto again = json::decode<T>(*first);
        if (!again) std::abort();
        auto second = json::encode(*again);
        if (!second || *second != *first) std::abort();
    }
}

template <class T> void checkList(const boost::json::value& value) { check<std::vector<T>>(value); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    // The text path once, with its own parse.
    (void)json::decode<ConversationsByUUID>(text);

    auto parsed = json::parse(text, true);
    if (!parsed) return 0;
    const boost::json::value& v = *parsed;

    check<FileDataModel>(v);
    check<ConversationsByUUID>(v);
    check<QueueConversationModel>(v);
    check<BulkConversationModel>(v);
    check<NewChatMessage>(v);
    checkList<NewChatMessage>(v);
    check<RecieveMessage>(v);
    check<Conversations>(v);
    check<SendMessageModel>(v);
    check<ReadReceiptRequest>(v);
    check<TypingIndicatorListenerModel>(v);
    check<ConversationStatusListenerDataModel>(v);
    check<ResolveFeedBackRequest>(v);
    check<WebResponnse>(v);
    check<WebResponseConversationByUUID>(v);
    check<WebResponseForTopics>(v);
    check<TopicDataModel>(v);
    check<TopicDataModelClass>(v);
    check<WebResponseForOrganization>(v);
    check<OrganizationData>(v);
    check<WebResponseBusinessHours>(v);
    check<BusinessHourModel>(v);
    check<UploadFilesDataModel>(v);
    checkList<UploadFilesDataModel>(v);
    check<files>(v);
    check<MultiFilesResponseModel>(v);
    check<UploadNewFilesData>(v);
    check<WebResonseUploadFile>(v);
    check<UploadFilesData>(v);
    check<UploadFilesDataNew>(v);
    check<WebResponseNew<files>>(v);
    check<FileUploadData>(v);
    check<UserChatSettingModel>(v);
    check<UserChatSettingWebresponse>(v);
    check<RefreshTokenResponse>(v);
    check<RefreshTokenResponse>(v, {json::KeyDecoding::convertFromSnakeCase});
    check<RefreshTokenResponseData>(v, {json::KeyDecoding::convertFromSnakeCase});
    return 0;
}
