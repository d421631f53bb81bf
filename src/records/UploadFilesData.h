#pragma once

#include "records/WebResponnse.h"

#include <boost/describe/class.hpp>

#include <optional>
#include <string>
#include <vector>

namespace zorvane {

// One file of the multipart upload's reply.
struct UploadFilesData {
    std::optional<std::string> documentOrignalName;
    std::optional<std::string> documentName;
    std::optional<std::string> documentType;
};

BOOST_DESCRIBE_STRUCT(UploadFilesData, (), (documentOrignalName, documentName, documentType))

// The reply of the multipart POST "/Chat/UploadFiles_IOS".
using WebResonseUploadFile = WebResponseEnvelope<std::vector<UploadFilesData>>;

struct UploadFilesDataNew {
    std::optional<std::string> tempChatID;
    std::optional<std::string> file;
    std::optional<std::string> fileName;
    std::optional<std::string> contentType;
};

BOOST_DESCRIBE_STRUCT(UploadFilesDataNew, (), (tempChatID, file, fileName, contentType))

// Parameterised by a codable type that no field uses: every instantiation has the same JSON form.
template <class T> struct WebResponseNew {
    std::optional<UploadFilesData> uploadFilesData;

    BOOST_DESCRIBE_CLASS(WebResponseNew, (), (uploadFilesData), (), ())
};

struct FileUploadData {
    std::optional<std::vector<std::string>> files;
    std::optional<std::string> type;
    std::optional<std::string> icon;
    std::optional<std::string> documentName;
    std::optional<bool> isLocalFile;
};

BOOST_DESCRIBE_STRUCT(FileUploadData, (), (files, type, icon, documentName, isLocalFile))

} // namespace zorvane
