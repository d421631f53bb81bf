#pragma once

#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace zorvane::chatserver {

// Faults of the server's handling of the customer's texts, switched on by tests and the demo to show how a
// client copes: a refusal, a bulk reply that leaves texts out, texts that are never answered, and hub calls
// held in flight until released. Every switch is off at first; any thread may use them.
class MessageFaults {
  public:
    // "NewChat" texts are refused with `code` ("101", "102" or any other) and not kept; none takes them again.
    void refuseTexts(std::optional<std::string> code);
    std::optional<std::string> textRefusal() const;

    // The texts of a "BulkNewChat" are neither kept nor named in its reply; the rest of the call is answered.
    void leaveTextsOutOfBulk(bool on);
    bool leavesTextsOutOfBulk() const;

    // Texts ("NewChat" and the texts of "BulkNewChat") get no answer at all and are not kept, as if lost.
    void ignoreTexts(bool on);
    bool ignoresTexts() const;
    // File messages likewise get no answer at all and are not kept; their uploads are answered as ever.
    void ignoreFileMessages(bool on);
    bool ignoresFileMessages() const;

    // "NewChat" texts are not kept and are answered with neither an error code nor a conversation, as a
    // service that could not store them does.
    void answerTextsUnplaced(bool on);
    bool answersTextsUnplaced() const;

    // A "NewChat" message of any kind reading `content` is refused with `code` and not kept; none refuses
    // by content again.
    void refuseContent(std::optional<std::string> content, std::string code = "101");
    // The code a message reading `content` is refused with, if it is.
    std::optional<std::string> contentRefusal(const std::optional<std::string>& content) const;

    // "NewChat" texts are kept and acknowledged, but their echo ("ReceiveMessage") is not sent, neither then
    // nor for their "SendPrivateMessage".
    void withholdEchoes(bool on);
    bool withholdsEchoes() const;

    // Hub calls of `method` wait, unanswered and not acted on, until the method is released.
    void hold(std::string method);
    void release(std::string_view method);
    bool holds(std::string_view method) const;

  private:
    mutable std::mutex mutex_;
    std::optional<std::string> textRefusal_;
    bool leaveTextsOutOfBulk_ = false;
    bool ignoreTexts_ = false;
    bool answerTextsUnplaced_ = false;
    bool withholdEchoes_ = false;
    std::optional<std::string> refusedContent_;
    std::string contentRefusalCode_;
    bool ignoreFileMessages_ = false;
    std::set<std::string, std::less<>> held_;
};

} // namespace zorvane::chatserver
