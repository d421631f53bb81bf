#pragma once

#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zorvane::demo {

// The lines the demo is given: a script file read at once, standard input read as it comes (a pipe), or a
// terminal edited with GNU Readline (history with the arrow keys). None of them ever blocks the main loop.
class LineInput {
  public:
    static LineInput fromFile(const std::filesystem::path& path, std::string& problem);
    static LineInput fromStandardInput();
    // Line editing on the terminal with `prompt`; the line being typed survives what is printed meanwhile.
    static LineInput fromTerminal(std::string prompt);

    LineInput(LineInput&& other) noexcept;
    LineInput& operator=(LineInput&&) = delete;
    ~LineInput();

    // Reads what standard input has ready now (never waits).
    void poll();
    bool hasLine() const { return !lines_.empty(); }
    // The next whole line, if there is one.
    std::optional<std::string> take();
    // No line is left and none will come.
    bool finished() const { return lines_.empty() && ended_; }

    // At a terminal: the line being typed is given up and the terminal left on a new line; no line is read after.
    void stopEditing();

    // Prints `text` (whole lines); at a terminal above the line being typed, which is drawn again under it.
    void print(std::string_view text);

  private:
    LineInput() = default;
    void readTerminal();
    static void lineTyped(char* line);

    std::deque<std::string> lines_;
    std::string partial_;
    bool ended_ = false;
    bool reads_ = false;
    bool edits_ = false;
    std::string prompt_;
};

} // namespace zorvane::demo
