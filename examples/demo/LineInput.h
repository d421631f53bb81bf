#pragma once

#include <deque>
#include <filesystem>
#include <optional>
#include <string>

namespace zorvane::demo {

// The lines the demo is given: a script file read at once, or standard input read as it comes without
// ever blocking the main loop (a terminal, or a pipe).
class LineInput {
  public:
    static LineInput fromFile(const std::filesystem::path& path, std::string& problem);
    static LineInput fromStandardInput();

    // Reads what standard input has ready now (never waits).
    void poll();
    bool hasLine() const { return !lines_.empty(); }
    // The next whole line, if there is one.
    std::optional<std::string> take();
    // No line is left and none will come.
    bool finished() const { return lines_.empty() && ended_; }

  private:
    std::deque<std::string> lines_;
    std::string partial_;
    bool ended_ = false;
    bool reads_ = false;
};

} // namespace zorvane::demo
