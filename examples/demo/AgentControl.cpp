/*
 * Sends each control command as a JSON POST to the chat server's /control/ routes and turns the
 * outcome into one line of text. Each public command picks a route and a body, either "{}" or an
 * object built by jsonObject, and hands both to post. post opens a fresh curl handle for every
 * call, gathers the reply through collect, and reads any "message" out of it.
 */
#include "AgentControl.h"

#include <boost/json.hpp>
#include <curl/curl.h>

#include <memory>

namespace zorvane::demo {
namespace {

// Returning the full byte count tells curl the chunk was taken; any other count would abort the
// transfer.
size_t collect(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

// A later duplicate key overwrites an earlier one.
std::string jsonObject(std::initializer_list<std::pair<const char*, boost::json::value>> fields) {
    boost::json::object object;
    for (const auto& [key, value] : fields) object[key] = value;
    return boost::json::serialize(object);
}

} // namespace

std::string AgentControl::post(const std::string& route, const std::string& body) {
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) return "the control request could not be made";
    // One "/" between the root and the route, as the widget joins its own, whatever the root ends with.
    auto root = root_;
    while (root.ends_with('/')) root.pop_back();
    const std::string url = root + "/control/" + route;
    std::string reply;
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    // curl does not copy POSTFIELDS, so `body` must outlive the perform below, which it does as a
    // parameter.
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &reply);
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, 5L);
    // NOSIGNAL keeps the timeout from relying on signals.
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https");
    const auto code = curl_easy_perform(curl.get());
    // The header list is freed only after the transfer, because curl reads it during perform.
    curl_slist_free_all(headers);
    if (code != CURLE_OK) return std::string("the server did not answer: ") + curl_easy_strerror(code);
    long status = 0;
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
    if (status == 404) return "the server offers no control interface (start it with --control)";
    boost::system::error_code error;
    const auto parsed = boost::json::parse(reply, error);
    // A reply that is not JSON, or has no string "message", is shown verbatim.
    const auto* message = !error && parsed.is_object() ? parsed.as_object().if_contains("message") : nullptr;
    const std::string text = message && message->is_string() ? std::string(message->as_string()) : reply;
    // Only 200 counts as success, so a 204 is still "refused". For example, 403 with
    // {"message":"no session"} gives "refused (403): no session".
    return status == 200 ? "done" : "refused (" + std::to_string(status) + "): " + text;
}

std::string AgentControl::agentMessage(const std::string& text) {
    return post("agent-message", jsonObject({{"content", boost::json::string(text)}}));
}
std::string AgentControl::typing() { return post("typing", "{}"); }
std::string AgentControl::readReceipt() { return post("read-receipt", "{}"); }
std::string AgentControl::resolve() { return post("resolve", "{}"); }
std::string AgentControl::forceLogout(const std::string& message) {
    // An empty message sends "{}", with no message field at all.
    return post("force-logout", message.empty() ? "{}" : jsonObject({{"message", boost::json::string(message)}}));
}
std::string AgentControl::dropConnections() { return post("drop-connections", "{}"); }
std::string AgentControl::setScriptedAgent(bool enabled) { return post("agent", jsonObject({{"enabled", enabled}})); }

} // namespace zorvane::demo
