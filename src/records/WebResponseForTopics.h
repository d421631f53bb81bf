#pragma once

#include "records/WebResponnse.h"

#include <boost/describe/class.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zorvane {

// One topic of the topics menu.
struct TopicDataModelClass {
    std::optional<std::int64_t> topicId;
    std::optional<std::string> channelId;
    // The group the topic assigns; read only when isGroupAssigned is true.
    std::optional<std::int64_t> groupId;
    std::optional<std::int64_t> botId;
    // The menu entry; sent as the customer's text when chosen in an unresolved conversation.
    std::optional<std::string> name;
    std::optional<std::string> message;
    std::optional<std::string> profilePic;
    std::optional<bool> isGroupAssigned;
    std::optional<std::int64_t> topicVisibility;
    // Shown in the header's detail line when chosen and not empty.
    std::optional<std::string> customText;
    std::optional<bool> isTriggerBot;
    std::optional<std::int64_t> botSchedule;
    std::optional<bool> isActive;
};

BOOST_DESCRIBE_STRUCT(TopicDataModelClass, (),
                      (topicId, channelId, groupId, botId, name, message, profilePic, isGroupAssigned,
                       topicVisibility, customText, isTriggerBot, botSchedule, isActive))

struct TopicDataModel {
    // Saved as the conversation's resolved flag.
    std::optional<bool> status;
    std::vector<TopicDataModelClass> topicList;
};

BOOST_DESCRIBE_STRUCT(TopicDataModel, (), (status, topicList))

// The reply of GET "/Topic/GetTopicsByEmail".
using WebResponseForTopics = WebResponseEnvelope<TopicDataModel>;

} // namespace zorvane
