#pragma once

#include "platform/foundation/Date.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MemoryDefaultsBackend.h"
#include "platform/runloop/MainLoop.h"
#include "platform/runloop/ManualClock.h"
#include "platform/runloop/ManualExecutor.h"
#include "support/ScratchDirectory.h"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvane {
class ApiClient;
class DatabaseChat;
class Executor;
class PhotoLibrary;
class ReachabilityProvider;
class TextMeasurer;
class Transport;
class UtilsClassChat;
} // namespace zorvane

namespace zorvane::testing {

// The process-wide state one test runs in. Made at the start of a test (a fixture member, or a local in a
// TEST body) and gone at its end, it gives the test fresh shared objects and puts the process back as it
// found it, so that no test sees another's settings, observers, files or pending work:
//
//   main loop        a fresh one on a manual clock (this thread is its main thread); when the environment
//                    ends, transfers still running are cancelled and what that posts is run
//   workers          the thread pool, or with `manualWorkers` a ManualExecutor the test drains by hand
//   defaults         UserDefaults::standard() in memory, empty
//   documents        FileManager's documents directory is a fresh scratch folder, removed at the end
//   store            a fresh store object for Singleton and CustomUserDefaultChat, the default pass phrase,
//                    and every thread's store connection dropped (at both ends)
//   settings         fresh UtilsClassChat settings and a REST client made from them on first use
//   network          a fresh libcurl transport on first use; the Linux reachability provider
//   notifications    the default notification center without observers (at both ends)
//   console          a capturing log sink (`log()`)
//   device           machine locale, time zone and calendar unless the options name others; the main
//                    screen, the device and the application as new
//   bundles          the host's bundle without a root; both bundles' roots put back at the end
//   audio            the audio session, capture sources and sound outputs as by default
//   toolkit          text measurer, photo library, toast settings, named colours and fonts, interface-file
//                    classes, animation, presentation and impact logs, image cache, identifier generator
//
// A test changes these through their own calls (or the `use...` helpers below) and leaves the putting back
// to the environment. Only one environment exists at a time; tables of cases make one per case.
class TestEnvironment {
  public:
    struct Options {
        // Where the manual clock starts.
        Date start = ManualClock::defaultStart;
        // The device's locale and time zone (identifiers); none keeps the machine's.
        std::optional<std::string> locale;
        std::optional<std::string> zone;
        // Worker queues run on a ManualExecutor (`workers()`) instead of threads.
        bool manualWorkers = false;
    };

    TestEnvironment() : TestEnvironment(Options{}) {}
    explicit TestEnvironment(Options options);
    ~TestEnvironment();
    TestEnvironment(const TestEnvironment&) = delete;
    TestEnvironment& operator=(const TestEnvironment&) = delete;

    MainLoop& loop() { return *loop_; }
    ManualClock& clock() { return *clock_; }
    // Moves time forward, firing everything that falls due on the way.
    void advance(double seconds) { clock_->advance(seconds); }
    std::size_t runUntilIdle() { return loop_->runUntilIdle(); }

    // Only with `manualWorkers`.
    ManualExecutor& workers();

    // The documents directory.
    const ScratchDirectory& documents() const { return documents_; }
    // The memory back-end behind UserDefaults::standard().
    MemoryDefaultsBackend& defaults() { return *defaults_; }
    CapturingSink& log() { return *log_; }
    // Whether a captured line contains `text`.
    bool logContains(std::string_view text) const;
    // How many captured lines are exactly `text`.
    std::size_t logLinesEqualTo(std::string_view text) const;

    // The device's locale (the calendar follows it again) or time zone from now on, by identifier.
    void setLocale(std::string_view locale);
    void setTimeZone(std::string_view zone);

    // Sets the chat server's root ("http://127.0.0.1:<port>/") and makes the shared REST client from it.
    void pointClientAt(const std::string& chatRoot);

    // Replacements of shared objects, for the rest of the test. The transport in use when the test ends is
    // shut down then.
    void useTransport(std::shared_ptr<Transport> transport);
    void useReachability(std::shared_ptr<ReachabilityProvider> provider);
    void useTextMeasurer(std::shared_ptr<const TextMeasurer> measurer);
    void usePhotoLibrary(std::shared_ptr<PhotoLibrary> library);

  private:
    struct Saved;

    std::shared_ptr<ManualClock> clock_;
    std::shared_ptr<MainLoop> loop_;
    std::shared_ptr<ManualExecutor> workers_;
    std::shared_ptr<MemoryDefaultsBackend> defaults_ = std::make_shared<MemoryDefaultsBackend>();
    std::shared_ptr<CapturingSink> log_ = std::make_shared<CapturingSink>();
    ScratchDirectory documents_;
    std::unique_ptr<Saved> saved_;
};

} // namespace zorvane::testing
