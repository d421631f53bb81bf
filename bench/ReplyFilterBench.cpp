// Long replies read as they arrive, holding what is kept and not what is read:
// - a sync reply of two messages of 17,000,000 characters and a short one after them, past the reply limit of
//   32 MiB together: the larger long one is left out, the rest kept;
// - a hub message whose list holds a message of over four times the limit between two short ones: the long
//   one is read through and left out, the short ones kept;
// each given to the hub's reader in pieces of 64 KiB, as its socket reads them, and the same text to the page
// reader. The heap in use (the C library's count, sampled after each piece) should stay within three times the
// limit above where it started, whatever the length read: the limit for the messages kept, one more for the
// message being read, and the rest of the reply. The program exits non-zero when a reading goes past it.

#include "platform/hub/HubMessageFramer.h"
#include "platform/json/JsonItemFilter.h"

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

using namespace zorvane;

namespace {

constexpr std::size_t limit = 32 * 1024 * 1024;
constexpr std::size_t piece = 64 * 1024;

std::size_t heapInUse() {
    const auto info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

std::string message(int id, std::size_t length, char fill) {
    return R"({"id":)" + std::to_string(id) + R"(,"type":"text","content":")" + std::string(length, fill) + R"("})";
}

std::string list(const std::vector<std::string>& messages) {
    std::string out;
    for (const auto& text : messages) out += (out.empty() ? "" : ",") + text;
    return out;
}

// The same messages as the hub's sync reply (with its separator) and as a history page.
std::string syncReply(const std::string& messages) {
    return HubMessageFramer::frame(R"({"type":1,"target":"SyncMessagesListener","arguments":[{"listConversationVM":[)" +
                                   messages + "]}]}");
}
std::string page(const std::string& messages) {
    return R"({"isSuccess":true,"totalPages":1,"result":[)" + messages + "]}";
}

struct Run {
    std::size_t peak = 0;
    std::size_t kept = 0;
    std::size_t leftOut = 0;
};

// The text through the hub's reader, its peak heap counted above `base`.
Run throughHub(const std::string& wire, std::size_t base) {
    Run run;
    HubMessageFramer framer(limit);
    for (std::size_t at = 0; at < wire.size(); at += piece) {
        auto messages = framer.append(std::string_view(wire).substr(at, piece));
        run.peak = std::max(run.peak, heapInUse() - base);
        if (messages) for (const auto& kept : *messages) run.kept += kept.size();
    }
    run.leftOut = framer.takeLeftOut().size();
    return run;
}

// The text through the page reader.
Run throughPage(const std::string& text, std::size_t base) {
    Run run;
    json::JsonItemFilter filter(limit);
    for (std::size_t at = 0; at < text.size(); at += piece) {
        filter.write(std::string_view(text).substr(at, piece));
        run.peak = std::max(run.peak, heapInUse() - base);
    }
    auto kept = filter.finish();
    run.peak = std::max(run.peak, heapInUse() - base);
    if (kept) run.kept = kept->size();
    run.leftOut = filter.leftOut().size();
    return run;
}

// Whether the peak met the goal.
bool report(const char* name, std::size_t read, const Run& run) {
    const double mb = 1024.0 * 1024.0;
    const double ratio = static_cast<double>(run.peak) / limit;
    const bool met = ratio <= 3;
    std::printf("%-40s read %7.1f MB, kept %5.1f MB, %zu left out, peak heap %5.1f MB: %.2fx the limit "
                "(goal <= 3.00) %s\n",
                name, read / mb, run.kept / mb, run.leftOut, run.peak / mb, ratio, met ? "met" : "MISSED");
    return met;
}

} // namespace

int main() {
    const std::string twoLong = list({message(1, 17'000'000, 'a'), message(2, 17'000'001, 'b'), message(3, 40, 's')});
    const std::string pastFourTimes = list({message(4, 40, 's'), message(5, 4 * limit + 1, 'x'), message(6, 40, 's')});
    // The texts themselves are the bench's, not the reader's: the count starts after them.
    bool met = true;
    for (const auto& [name, messages] : {std::pair<const char*, const std::string&>{"two long messages", twoLong},
                                         {"one past four times the limit", pastFourTimes}}) {
        const std::string hub = syncReply(messages);
        met = report((std::string(name) + ", hub").c_str(), hub.size(), throughHub(hub, heapInUse())) && met;
        const std::string history = page(messages);
        met = report((std::string(name) + ", page").c_str(), history.size(),
                     throughPage(history, heapInUse())) &&
              met;
    }
    return met ? 0 : 1;
}
