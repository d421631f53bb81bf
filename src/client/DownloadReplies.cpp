/*
 * Marks a download whose reply is an HTML or XHTML page as a page sent instead of the file, unless
 * the destination's own extension says a page was wanted. Both sides are lowercased before
 * comparing.
 */
#include "client/DownloadReplies.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace zorvane {
namespace {

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

} // namespace

bool isWebPageInsteadOf(const HTTPURLResponse& response, const std::filesystem::path& destination) {
    const auto type = lower(response.headers.value("Content-Type").value_or(""));
    // Only the start of the type is compared, so "text/html; charset=utf-8" still counts as a
    // page.
    if (!type.starts_with("text/html") && !type.starts_with("application/xhtml")) return false;
    const auto extension = lower(destination.extension().string());
    return extension != ".html" && extension != ".htm" && extension != ".xhtml";
}

} // namespace zorvane
