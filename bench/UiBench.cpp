// reloadData on tables of 100, 10,000 and 100,000 rows showing 15 rows: only the visible rows are built, so
// the cost should not follow the length of the list. Prints the 100,000 / 100 ratio at the end against its
// goal, and exits non-zero when it is missed.
//
// decodePaddedPng: the CPU time to refuse a PNG that declares 1 x 1 pixels and carries 2 GiB worth of
// compressed zeros in about 2 MiB of file (goal: well under a millisecond; it took 2 s when the decoder
// inflated everything a file carried).
//
// smallPageBesideAHeavyPage: the time to render a small PDF page while another thread renders a heavy page of
// another document, as two previews' workers may (goal: under a tenth of the heavy page's own time; it took
// all of it when the process rendered one page at a time). smallPageBesideAHeavyICCPage: the same beside a
// heavy page painted in an ICC-based colour space, whose renders take turns with each other's only (same
// goal).
#include "platform/media/Image.h"
#include "platform/media/PDFDocument.h"
#include "platform/media/PngCodec.h"
#include "platform/runloop/ScopedManualMainLoop.h"
#include "platform/ui/TableView.h"

#include "../tests/platform/media/GeneratedImages.h"
#include "../tests/platform/media/GeneratedPDF.h"
#include "RatioReporter.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>

namespace {

using namespace zorvane;

class Rows : public TableViewDataSource {
  public:
    explicit Rows(int count) : count_(count) {}
    int numberOfRows(TableView&, int) override { return count_; }
    std::shared_ptr<TableViewCell> cellForRow(TableView& table, const IndexPath& path) override {
        return *table.dequeueReusableCell("CellNologinUser", path);
    }

  private:
    int count_;
};

void reloadData(benchmark::State& state) {
    ScopedManualMainLoop env;
    auto rows = std::make_shared<Rows>(static_cast<int>(state.range(0)));
    auto table = std::make_shared<TableView>(Rect{0, 0, 375, 660});
    table->setTransform(AffineTransform::scale(1, -1));
    table->registerClass<TableViewCell>("CellNologinUser");
    table->setDataSource(rows);
    table->reloadData();
    table->setVisibleRange(0, 15);
    for (auto _ : state) {
        table->reloadData();
        benchmark::DoNotOptimize(table->visibleCells().size());
    }
    state.counters["visibleRows"] = static_cast<double>(table->visibleCells().size());
}
BENCHMARK(reloadData)->Arg(100)->Arg(10'000)->Arg(100'000);

void decodePaddedPng(benchmark::State& state) {
    const Bytes padded = testing::paddedPng(static_cast<std::size_t>(state.range(0)));
    DecodeReport report;
    for (auto _ : state)
        benchmark::DoNotOptimize(PngCodec::decode(padded, &report));
    state.counters["fileBytes"] = static_cast<double>(padded.size());
    state.counters["bytesRead"] = static_cast<double>(report.bytesRead);
}
BENCHMARK(decodePaddedPng)->Arg(2048)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

// Each case's heavy page's own time, for the goal.
std::map<std::string, double> heavyAloneMs;

double millisecondsOf(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void smallPageBesideHeavyPage(benchmark::State& state, const std::string& name, bool heavyProfiled) {
    const auto small = PDFDocument::make(testing::generatedPDF({testing::PDFPage{}}));
    const auto heavy = PDFDocument::make(testing::generatedPDF({testing::PDFPage{
        .width = 4000, .height = 4000, .box = {0, 0, 4000, 4000}, .colourProfile = heavyProfiled}}));
    // The first render in the process is out of the way, and each page's own time is known.
    if (!small || !heavy || !small->renderPage(0, 1)) {
        state.SkipWithError("the generated documents did not render");
        return;
    }
    state.counters["smallAloneMs"] =
        millisecondsOf([&] { benchmark::DoNotOptimize(small->renderPage(0, 1)); });
    const double heavyMs = millisecondsOf([&] { benchmark::DoNotOptimize(heavy->renderPage(0, 1)); });
    heavyAloneMs[name] = heavyMs;
    state.counters["heavyAloneMs"] = heavyMs;
    for (auto _ : state) {
        state.PauseTiming();
        std::atomic<bool> started{false};
        std::jthread busy([&] {
            started.store(true);
            benchmark::DoNotOptimize(heavy->renderPage(0, 1));
        });
        while (!started.load())
            std::this_thread::yield();
        // Well into the heavy render, which takes far longer.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        state.ResumeTiming();
        benchmark::DoNotOptimize(small->renderPage(0, 1));
        state.PauseTiming();
        busy.join();
        state.ResumeTiming();
    }
}

void smallPageBesideAHeavyPage(benchmark::State& state) {
    smallPageBesideHeavyPage(state, "smallPageBesideAHeavyPage", false);
}
BENCHMARK(smallPageBesideAHeavyPage)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

void smallPageBesideAHeavyICCPage(benchmark::State& state) {
    smallPageBesideHeavyPage(state, "smallPageBesideAHeavyICCPage", true);
}
BENCHMARK(smallPageBesideAHeavyICCPage)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto small = reporter.times.find("reloadData/100");
    auto large = reporter.times.find("reloadData/100000");
    bool met = true;
    if (small != reporter.times.end() && large != reporter.times.end() && small->second > 0) {
        const double ratio = large->second / small->second;
        met = ratio <= 1.5;
        std::printf("reloadData 100,000 rows / 100 rows: %.2fx (goal: within 1.5x) %s\n", ratio,
                    met ? "met" : "MISSED");
    }
    for (const auto& [name, heavyMs] : heavyAloneMs) {
        const auto beside = reporter.times.find(name + "/iterations:10/real_time");
        if (beside == reporter.times.end() || heavyMs <= 0) continue;
        const bool shortEnough = beside->second < heavyMs / 10;
        met = met && shortEnough;
        std::printf(
            "%s: a small PDF page beside a heavy one: %.3f ms, the heavy page alone %.0f ms (goal: under a "
            "tenth of it) %s\n",
            name.c_str(), beside->second, heavyMs, shortEnough ? "met" : "MISSED");
    }
    benchmark::Shutdown();
    return met ? 0 : 1;
}
