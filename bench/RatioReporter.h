#pragma once

#include "platform/foundation/Log.h"
#include "platform/foundation/MemoryDefaultsBackend.h"
#include "platform/foundation/UserDefaults.h"

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zorvane {

// Keeps the console output and remembers each benchmark's time per iteration, so that a program
// can print the ratios its goals are stated in.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // Repeated benchmarks report aggregates as well, under "<name>_mean", "<name>_median", ...
            if ((run.run_type == Run::RT_Iteration && run.iterations > 0) || run.run_type == Run::RT_Aggregate) {
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
                cpuTimes[run.benchmark_name()] = run.GetAdjustedCPUTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
    // The thread's own time: on a machine busy with other work it varies far less than the wall clock.
    std::map<std::string, double> cpuTimes;
};

// For programs that run the widget's store or screens: the console's lines are dropped and the settings
// kept in memory (or in `settings`), then the benchmarks the command line selects run; their times per
// iteration by name.
inline void runQuietly(int& argc, char** argv, RatioReporter& reporter,
                       std::shared_ptr<DefaultsBackend> settings = nullptr) {
    class Silent final : public LogSink {
      public:
        void write(std::string_view) override {}
    };
    Log::setSink(std::make_shared<Silent>());
    UserDefaults::standard().setBackend(settings ? std::move(settings) : std::make_shared<MemoryDefaultsBackend>());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks(&reporter);
}

inline std::map<std::string, double> runQuietly(int& argc, char** argv,
                                               std::shared_ptr<DefaultsBackend> settings = nullptr) {
    RatioReporter reporter;
    runQuietly(argc, argv, reporter, std::move(settings));
    return reporter.times;
}

} // namespace zorvane
