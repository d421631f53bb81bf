#include "PictureSize.h"

#include "cells/MessageCellParts.h"
#include "client/PictureFiles.h"
#include "platform/foundation/Base64.h"
#include "platform/media/Image.h"
#include "records/ConversationsByUUID.h"

#include <curl/curl.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <string>

namespace zorvane::demo {
namespace {

// Enough for a header behind a camera's metadata.
constexpr std::size_t headerBytes = 256 * 1024;

std::optional<Cache::PixelSize> sizeOf(std::span<const std::uint8_t> head) {
    const auto size = Image::declaredSize(head);
    if (!size) return std::nullopt;
    return Cache::PixelSize{size->first, size->second};
}

Bytes fileStart(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    Bytes head(headerBytes);
    in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    return head;
}

size_t collectHead(char* data, size_t size, size_t count, void* out) {
    auto& head = *static_cast<Bytes*>(out);
    head.insert(head.end(), data, data + size * count);
    // Enough read: a server that ignores the range is not read to its end.
    return head.size() >= headerBytes ? 0 : size * count;
}

// The start of the file at `address` (http or https), asked for by a range; empty when the server does not
// give it.
Bytes remoteStart(const std::string& address) {
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) return {};
    Bytes head;
    const auto range = "0-" + std::to_string(headerBytes - 1);
    curl_easy_setopt(curl.get(), CURLOPT_URL, address.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_RANGE, range.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, collectHead);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &head);
    curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT, 2L);
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, 5L);
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https");
    const auto code = curl_easy_perform(curl.get());
    long status = 0;
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
    if ((code != CURLE_OK && code != CURLE_WRITE_ERROR) || (status != 200 && status != 206)) return {};
    return head;
}

} // namespace

std::optional<Cache::PixelSize> ownPictureSize(const ConversationsByUUID& row) {
    const auto* file = firstFile(row);
    if (!file || !file->url || file->url->empty()) return std::nullopt;
    const std::string& url = *file->url;
    if (file->isLocalFile.value_or(false)) {
        // The content itself, as base64 text: its start is enough.
        const auto head = Base64::decode(std::string_view(url).substr(0, std::min(url.size(), headerBytes / 3 * 4)));
        return head ? sizeOf(*head) : std::nullopt;
    }
    if (const auto kept = PictureFiles::shared().kept(url)) {
        // Kept in a file, or held in memory while no folder can keep them.
        if (!kept->file.empty()) {
            if (auto size = sizeOf(fileStart(kept->file))) return size;
        } else if (const auto bytes = kept->bytes.lock()) {
            if (auto size = sizeOf(Bytes(bytes->begin(), bytes->begin() + std::min(bytes->size(), headerBytes))))
                return size;
        }
    }
    // A screen is printed after every step: the server is asked once per address.
    static std::map<std::string, std::optional<Cache::PixelSize>> asked;
    auto [at, isNew] = asked.try_emplace(url);
    if (isNew) at->second = sizeOf(remoteStart(url));
    return at->second;
}

} // namespace zorvane::demo
