#pragma once

#include "platform/foundation/SharedText.h"
#include "platform/json/RecordCoder.h"

#include <boost/describe/class.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zorvane {

// One file to upload; the body of POST "/Chat/UploadFilesNew" is a JSON array of these.
struct UploadFilesDataModel {
    std::optional<std::string> tempChatID;
    // The file's whole content, base64-encoded; held once and shared with the picked file's entry and row.
    std::optional<SharedText> file;
    std::optional<std::string> fileName;
    // Begins "image/" or "application/".
    std::optional<std::string> contentType;
    std::optional<std::string> conversationUId;
    std::optional<std::string> caption;
};

BOOST_DESCRIBE_STRUCT(UploadFilesDataModel, (), (tempChatID, file, fileName, contentType, conversationUId, caption))

// A list of upload items under one key.
struct files {
    std::vector<UploadFilesDataModel> files;
};

BOOST_DESCRIBE_STRUCT(files, (), (files))

// One stored file as the server reports it after an upload.
struct UploadNewFilesData {
    // The name the server stored the document under.
    std::optional<std::string> documentName;
    std::optional<std::string> documentType;
    std::optional<std::string> tempChatId;
    // The file's name as uploaded.
    std::optional<std::string> documentOrignalName;
    std::optional<std::string> caption;
};

BOOST_DESCRIBE_STRUCT(UploadNewFilesData, (), (documentName, documentType, tempChatId, documentOrignalName, caption))

// The reply of POST "/Chat/UploadFilesNew". Its fields are fixed when it is made.
struct MultiFilesResponseModel {
    MultiFilesResponseModel(std::optional<std::int64_t> id, std::optional<bool> isSuccess,
                            std::optional<std::string> message, std::optional<std::vector<UploadNewFilesData>> result)
        : id(std::move(id)), isSuccess(std::move(isSuccess)), message(std::move(message)), result(std::move(result)) {}

    // Decodes a reply text; prints "Error decoding JSON: " and the error when it does not decode.
    static std::optional<MultiFilesResponseModel> fromJSON(std::string_view text);

    const std::optional<std::int64_t> id;
    const std::optional<bool> isSuccess;
    const std::optional<std::string> message;
    // The stored files, one entry per uploaded file.
    const std::optional<std::vector<UploadNewFilesData>> result;
};

BOOST_DESCRIBE_STRUCT(MultiFilesResponseModel, (), (id, isSuccess, message, result))

} // namespace zorvane

template <>
struct zorvane::json::CodingTraits<zorvane::MultiFilesResponseModel> : zorvane::json::DefaultCodingTraits {
    static constexpr bool constructedWhole = true;
};
