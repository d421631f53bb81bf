#pragma once

#include "platform/foundation/Date.h"
#include "platform/foundation/SharedText.h"
#include "records/ConversationsByUUID.h"
#include "records/NewChatMessage.h"
#include "records/UploadFilesDataModel.h"

#include <optional>
#include <string>

namespace zorvane {

// "multimedia" for a file message (type exactly "file"), "text" for every other kind.
std::string conversationTypeFor(const std::optional<std::string>& type);

// The provisional row of a message the customer sends, shown and stored before the server has seen
// it: pending (isNotNewChat true, isUpdateStatus false), time `now` as UTC text, under the message's
// tempChatId so that its echo replaces it. A file message gets one local file entry; its
// `pendingFileLocalUri` is the content of the picked file the row stands for, shared by the row and the entry.
ConversationsByUUID addSendMessageTemp(const NewChatMessage& recieveMessage, Date now = Date::now(),
                                       const std::optional<SharedText>& pendingFileLocalUri = std::nullopt);

// The "NewChat" message of an uploaded file: `message` (made for the file's provisional id) with the name,
// stored name, type and caption the upload's reply gives the file.
NewChatMessage withUploadedFile(NewChatMessage message, const UploadNewFilesData& file);

} // namespace zorvane
