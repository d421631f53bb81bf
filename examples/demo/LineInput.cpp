#include "LineInput.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>

#include <poll.h>
#include <unistd.h>

#include <readline/history.h>
#include <readline/readline.h>

namespace zorvane::demo {
namespace {

// Readline calls back a plain function; one terminal input exists at a time.
LineInput* editing = nullptr;

bool ready() {
    pollfd ready{.fd = STDIN_FILENO, .events = POLLIN, .revents = 0};
    return ::poll(&ready, 1, 0) > 0 && (ready.revents & (POLLIN | POLLHUP));
}

} // namespace

LineInput LineInput::fromFile(const std::filesystem::path& path, std::string& problem) {
    LineInput input;
    input.ended_ = true;
    // A folder opens as a file that reads nothing: it is refused as a missing file is.
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
        problem = "cannot read the script " + path.string() + ": it is a folder";
        return input;
    }
    std::ifstream in(path);
    if (!in) {
        problem = "cannot read the script " + path.string();
        return input;
    }
    for (std::string line; std::getline(in, line);) input.lines_.push_back(line);
    if (in.bad()) problem = "cannot read the script " + path.string();
    return input;
}

LineInput LineInput::fromStandardInput() {
    LineInput input;
    input.reads_ = true;
    return input;
}

LineInput LineInput::fromTerminal(std::string prompt) {
    LineInput input;
    input.edits_ = true;
    input.prompt_ = std::move(prompt);
    return input;
}

LineInput::LineInput(LineInput&& other) noexcept
    : lines_(std::move(other.lines_)), partial_(std::move(other.partial_)), ended_(other.ended_), reads_(other.reads_),
      edits_(other.edits_), prompt_(std::move(other.prompt_)) {
    other.edits_ = false;
    if (editing == &other) editing = this;
}

LineInput::~LineInput() {
    if (editing != this) return;
    rl_callback_handler_remove();
    editing = nullptr;
}

void LineInput::lineTyped(char* line) {
    auto* input = editing;
    if (!input) {
        std::free(line);
        return;
    }
    if (!line) {
        // Ctrl-D on an empty line: the end of the input.
        input->stopEditing();
        return;
    }
    if (*line) add_history(line);
    input->lines_.emplace_back(line);
    std::free(line);
}

void LineInput::readTerminal() {
    if (ended_) return;
    if (!editing) {
        editing = this;
        rl_callback_handler_install(prompt_.c_str(), &LineInput::lineTyped);
    }
    // Readline takes one character at a time; a pasted block is a bounded number of them per call.
    for (int reads = 0; reads < 4096 && editing == this && ready(); ++reads) rl_callback_read_char();
}

void LineInput::poll() {
    if (edits_) return readTerminal();
    if (!reads_ || ended_) return;
    // At most a bounded number of reads per call, each of what is ready.
    for (int reads = 0; reads < 64; ++reads) {
        if (!ready()) return;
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

void LineInput::stopEditing() {
    ended_ = true;
    if (editing != this) return;
    rl_callback_handler_remove();
    editing = nullptr;
    std::cout << '\n' << std::flush;
}

std::optional<std::string> LineInput::take() {
    if (lines_.empty()) return std::nullopt;
    auto line = std::move(lines_.front());
    lines_.pop_front();
    return line;
}

void LineInput::print(std::string_view text) {
    if (editing != this) {
        std::cout << text << std::flush;
        return;
    }
    // The prompt and the half-typed line are taken off the terminal, the text goes above, and they come back
    // as they were, the cursor where it was.
    const int point = rl_point;
    char* typed = rl_copy_text(0, rl_end);
    rl_save_prompt();
    rl_replace_line("", 0);
    rl_redisplay();
    std::cout << text << std::flush;
    rl_restore_prompt();
    rl_replace_line(typed, 0);
    rl_point = point;
    rl_redisplay();
    std::free(typed);
}

} // namespace zorvane::demo
