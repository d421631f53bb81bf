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

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace zorvane;

namespace {

// Boost.JSON's number parsing may land one unit in the last place off a double's shortest form, so
// doubles compare within a relative tolerance; everything else must match exactly.
bool sameJson(const boost::json::value& a, const boost::json::value& b) {
    // When either side is a double, both sides must be numbers, and they match within a relative
    // tolerance of 1e-12 of the larger magnitude. For 0.1 against 0.1000000000000001 the
    // difference is about 1e-16, under 1e-13, so they match. An integer against a double also
    // compares by value here, so 3 and 3.0 match. Two zeros give a bound of 0 and a difference of
    // 0, so they match too.
    if (a.is_double() || b.is_double()) {
        if (!a.is_number() || !b.is_number()) return false;
        const double x = a.to_number<double>(), y = b.to_number<double>();
        return std::fabs(x - y) <= 1e-12 * std::max(std::fabs(x), std::fabs(y));
    }
    // Past the double case the kinds must agree, so an int64 and a uint64 of the same value do not
    // match.
    if (a.kind() != b.kind()) return false;
    // Object member order is ignored. The sizes must be equal and every key of `a` must be in `b`
    // with a matching value. Because an object's keys are unique, this also covers every key of
    // `b`.
    if (const auto* oa = a.if_object()) {
        const auto& ob = b.get_object();
        if (oa->size() != ob.size()) return false;
        for (const auto& m : *oa) {
            const auto* other = ob.if_contains(m.key());
            if (!other || !sameJson(m.value(), *other)) return false;
        }
        return true;
    }
    // Arrays match element by element, in order.
    if (const auto* aa = a.if_array()) {
        const auto& ab = b.get_array();
        if (aa->size() != ab.size()) return false;
        for (std::size_t i = 0; i < aa->size(); ++i) {
            if (!sameJson((*aa)[i], ab[i])) return false;
        }
        return true;
    }
    // Strings, booleans, nulls and integers of one kind fall through to plain equality.
    return a == b;
}

// A rejection passes only when it carries a message. An encodable `T` then goes through encode,
// serialize to text, decode, encode again, and the two encodings must match under `sameJson`.
template <class T> void check(const boost::json::value& value, const json::DecodeOptions& options = {}) {
    auto decoded = json::decodeValue<T>(value, options);
    if (!decoded) {
        if (decoded.error().message.empty()) std::abort();
        return;
    }
    if constexpr (json::CodingTraits<T>::encodable) {
        auto first = json::encodeValue(*decoded);
        if (!first) std::abort(); // decoded values are always finite
        // The second decode starts from text and uses default options whatever `options` were. So
        // a record read with snake_case conversion must encode to keys that the default decoder
        // reads back.
        auto again = json::decode<T>(json::serialize(*first));
        if (!again) std::abort();
        auto second = json::encodeValue(*again);
        // The first encoding, not the fuzz input, is the reference, so only encode, decode and
        // encode again must be stable.
        if (!second || !sameJson(*first, *second)) std::abort();
    }
}

// The same value is decoded as a JSON array of `T`, through the same checks.
template <class T> void checkList(const boost::json::value& value) { check<std::vector<T>>(value); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    // The text path once, with its own parse.
    (void)json::decode<ConversationsByUUID>(text);

    // Bytes that do not parse end the run here with 0. Every check below shares this one parsed
    // value.
    auto parsed = json::parse(text, true);
    if (!parsed) return 0;
    const boost::json::value& v = *parsed;

    // Every record type is offered the same value. Most reject it, and only a successful decode is
    // round-tripped.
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
    // RefreshTokenResponse is tried with keys as they stand and with snake_case keys converted.
    // RefreshTokenResponseData is tried only with the conversion.
    check<RefreshTokenResponse>(v);
    check<RefreshTokenResponse>(v, {json::KeyDecoding::convertFromSnakeCase});
    check<RefreshTokenResponseData>(v, {json::KeyDecoding::convertFromSnakeCase});
    return 0;
}
