#include "LineInput.h"

#include <fstream>

#include <poll.h>
#include <unistd.h>

namespace zorvane::demo {

LineInput LineInput::fromFile(const std::filesystem::path& path, std::string& problem) {
    LineInput input;
    input.ended_ = true;
    std::ifstream in(path);
    if (!in) {
        problem = "cannot read the script " + path.string();
        return input;
    }
    for (std::string line; std::getline(in, line);) input.lines_.push_back(line);
    return input;
}

LineInput LineInput::fromStandardInput() {
    LineInput input;
    input.reads_ = true;
    return input;
}

void LineInput::poll() {
    if (!reads_ || ended_) return;
    // At most a bounded number of reads per call, each of what is ready.
    for (int reads = 0; reads < 64; ++reads) {
        pollfd ready{.fd = STDIN_FILENO, .events = POLLIN, .revents = 0};
        if (::poll(&ready, 1, 0) <= 0 || !(ready.revents & (POLLIN | POLLHUP))) return;
        char buffer[4096];
        const auto got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            if (!partial_.empty()) lines_.push_back(std::move(partial_));
            partial_.clear();
            ended_ = true;
            return;
        }
        partial_.append(buffer, static_cast<std::size_t>(got));
        for (auto end = partial_.find('\n'); end != std::string::npos; end = partial_.find('\n')) {
            lines_.push_back(partial_.substr(0, end));
            partial_.erase(0, end + 1);
        }
    }
}

std::optional<std::string> LineInput::take() {
    if (lines_.empty()) return std::nullopt;
    auto line = std::move(lines_.front());
    lines_.pop_front();
    return line;
}

} // namespace zorvane::demo
