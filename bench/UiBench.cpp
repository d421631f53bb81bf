// reloadData on tables of 100, 10,000 and 100,000 rows showing 15 rows: only the visible rows are built, so
// the cost should not follow the length of the list. Prints the 100,000 / 100 ratio at the end against its
// goal, and exits non-zero when it is missed.
//
// decodePaddedPng: the CPU time to refuse a PNG that declares 1 x 1 pixels and carries 2 GiB worth of
// compressed zeros in about 2 MiB of file (goal: well under a millisecond; it took 2 s when the decoder
// inflated everything a file carried).
#include "platform/media/PngCodec.h"
#include "platform/runloop/ScopedManualMainLoop.h"
#include "platform/ui/TableView.h"

#include "../tests/platform/media/GeneratedImages.h"
#include "RatioReporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>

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
    for (auto _ : state) benchmark::DoNotOptimize(PngCodec::decode(padded, &report));
    state.counters["fileBytes"] = static_cast<double>(padded.size());
    state.counters["bytesRead"] = static_cast<double>(report.bytesRead);
}
BENCHMARK(decodePaddedPng)->Arg(2048)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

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
    benchmark::Shutdown();
    return met ? 0 : 1;
}
