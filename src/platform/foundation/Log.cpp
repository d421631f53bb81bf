/*
 * Sends each logged line to one process-wide sink, which is standard error until another is
 * installed. The sink pointer lives in a function-local static with its own mutex. `print` copies
 * the shared pointer under that lock and writes outside it, so a sink replaced during a write
 * stays alive until the write ends. `ScopedLogCapture` swaps in a capturing sink when it is built
 * and restores the previous one when it is destroyed.
 */
#include "platform/foundation/Log.h"

#include <cstdio>

namespace zorvane {

namespace {

// Function-local statics are built on first use, so a log call made while another static is being
// built still finds both the mutex and the sink.
std::mutex& sinkMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<LogSink>& currentSink() {
    static std::shared_ptr<LogSink> sink = std::make_shared<StderrSink>();
    return sink;
}

} // namespace

void StderrSink::write(std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
    // Flushed after every line, so each line is complete on the stream before `write` returns.
    std::fflush(stderr);
}

void CapturingSink::write(std::string_view line) {
    std::lock_guard lock(mutex_);
    lines_.emplace_back(line);
}

std::vector<std::string> CapturingSink::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

void CapturingSink::clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
}

void Log::print(std::string_view text) {
    std::shared_ptr<LogSink> sink;
    {
        std::lock_guard lock(sinkMutex());
        sink = currentSink();
    }
    sink->write(text);
}

std::shared_ptr<LogSink> Log::setSink(std::shared_ptr<LogSink> sink) {
    // `print` dereferences the current sink without checking it, so a null sink is turned into a
    // standard-error sink.
    if (!sink) sink = std::make_shared<StderrSink>();
    std::lock_guard lock(sinkMutex());
    // After the swap, the parameter holds the old sink, which is handed back to the caller.
    std::swap(currentSink(), sink);
    return sink;
}

ScopedLogCapture::ScopedLogCapture()
    : sink_(std::make_shared<CapturingSink>()), previous_(Log::setSink(sink_)) {}

ScopedLogCapture::~ScopedLogCapture() { Log::setSink(previous_); }

} // namespace zorvane
