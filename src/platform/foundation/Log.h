#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvane {

// Where console lines go. The widget writes to standard error, so that a host's own output stays its own;
// a host may install another sink, and tests install a capturing one.
class LogSink {
  public:
    virtual ~LogSink() = default;
    virtual void write(std::string_view line) = 0;
};

class StderrSink final : public LogSink {
  public:
    void write(std::string_view line) override;
};

class CapturingSink final : public LogSink {
  public:
    void write(std::string_view line) override;
    std::vector<std::string> lines() const;
    void clear();

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

// The console log: one line per call. Callers redact tokens and personal data before printing.
class Log {
  public:
    static void print(std::string_view text);
    // Installs a sink and returns the one it replaces; null restores standard error.
    static std::shared_ptr<LogSink> setSink(std::shared_ptr<LogSink> sink);
};

// Installs a capturing sink for the lifetime of the object (tests).
class ScopedLogCapture {
  public:
    ScopedLogCapture();
    ~ScopedLogCapture();
    ScopedLogCapture(const ScopedLogCapture&) = delete;
    ScopedLogCapture& operator=(const ScopedLogCapture&) = delete;

    std::vector<std::string> lines() const { return sink_->lines(); }
    void clear() { sink_->clear(); }

  private:
    std::shared_ptr<CapturingSink> sink_;
    std::shared_ptr<LogSink> previous_;
};

// "Optional(401)" or "nil", the way the widget prints an optional value.
template <class T> std::string describeOptional(const std::optional<T>& value) {
    if (!value) return "nil";
    if constexpr (std::is_convertible_v<T, std::string_view>) {
        return "Optional(\"" + std::string(*value) + "\")";
    } else {
        return "Optional(" + std::to_string(*value) + ")";
    }
}

} // namespace zorvane
