/*
 * Decodes a reply text into this record, or prints the decoding error and returns nothing, so
 * callers only check the optional.
 */
#include "platform/foundation/Log.h"
#include "records/UploadFilesDataModel.h"

namespace zorvane {

std::optional<MultiFilesResponseModel> MultiFilesResponseModel::fromJSON(std::string_view text) {
    auto decoded = json::decode<MultiFilesResponseModel>(text);
    if (decoded) return std::move(*decoded);
    Log::print("Error decoding JSON: " + decoded.error().description());
    return std::nullopt;
}

} // namespace zorvane
