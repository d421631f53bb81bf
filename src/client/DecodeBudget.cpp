#include "client/DecodeBudget.h"

#include "client/Cache.h"
#include "platform/media/DecodeTurns.h"
#include "platform/runloop/DispatchQueue.h"

#include <algorithm>
#include <vector>

namespace zorvane {

DecodeBudget::Turn::Turn(std::uint64_t bytes) : bytes_(bytes) {}

DecodeBudget::Turn::~Turn() {
    // Counted back at once, whichever thread drops the turn; the waiting decodes start on the main loop.
    shared().giveBack(bytes_);
    DispatchQueue::main().async([] { shared().startWaiting(); });
}

DecodeBudget& DecodeBudget::shared() {
    static auto* budget = new DecodeBudget;
    return *budget;
}

std::uint64_t DecodeBudget::budgetBytes() const {
    std::lock_guard lock(mutex_);
    return budget_;
}

void DecodeBudget::setBudgetBytes(std::uint64_t bytes) {
    std::lock_guard lock(mutex_);
    budget_ = bytes;
}

void DecodeBudget::enqueue(std::uint64_t bytes, Start start, std::function<bool()> wanted,
                           std::function<void()> givenUp) {
    waiting_.push_back(Waiting{bytes, std::move(start), std::move(wanted), std::move(givenUp)});
    startWaiting();
}

void DecodeBudget::startWaiting() {
    // Those no longer wanted go first, wherever they wait, so that nothing waits behind them.
    std::vector<std::function<void()>> givenUp;
    for (auto it = waiting_.begin(); it != waiting_.end();) {
        if (!it->wanted || it->wanted()) {
            ++it;
            continue;
        }
        givenUp.push_back(std::move(it->givenUp));
        it = waiting_.erase(it);
    }
    std::vector<std::pair<Start, std::shared_ptr<Turn>>> starting;
    {
        std::lock_guard lock(mutex_);
        std::vector<std::list<Waiting>::iterator> skipped; // those that do not fit yet, ahead of the next one
        for (auto it = waiting_.begin(); it != waiting_.end();) {
            if (running_ >= mostRunning_) break;
            const bool fits = running_ == 0 || (inUse_ + it->bytes <= budget_ && it->bytes <= budget_);
            if (!fits) {
                skipped.push_back(it++);
                continue;
            }
            // One passed already goes next: a steady stream of small pictures cannot hold it back for good.
            if (std::ranges::any_of(skipped, [](const auto& waiting) { return waiting->passed; })) break;
            for (auto& waiting : skipped)
                waiting->passed = true;
            inUse_ += it->bytes;
            ++running_;
            starting.emplace_back(std::move(it->start), nullptr);
            starting.back().second = std::shared_ptr<Turn>(new Turn(it->bytes));
            it = waiting_.erase(it);
        }
    }
    for (auto& done : givenUp)
        if (done) done();
    for (auto& [start, turn] : starting)
        start(std::move(turn));
}

void DecodeBudget::giveBack(std::uint64_t bytes) {
    std::lock_guard lock(mutex_);
    inUse_ -= std::min(inUse_, bytes);
    if (running_ > 0) --running_;
}

std::size_t DecodeBudget::waitingCount() const {
    return waiting_.size();
}

std::size_t DecodeBudget::runningCount() const {
    std::lock_guard lock(mutex_);
    return running_;
}

std::uint64_t DecodeBudget::bytesInUse() const {
    std::lock_guard lock(mutex_);
    return inUse_;
}

namespace {

// The platform's own decodes (a picked photo's file, an image document in the viewer) take their turns in
// this budget too, and keep their pictures at the size shown as the picture cache does.
[[maybe_unused]] const bool platformDecodesInstalled = [] {
    DecodeTurns::install(DecodeTurns::Service{
        [](std::uint64_t bytes, DecodeTurns::Start start, std::function<bool()> wanted,
           std::function<void()> givenUp) {
            DecodeBudget::shared().enqueue(
                bytes, [start = std::move(start)](std::shared_ptr<DecodeBudget::Turn> turn) { start(turn); },
                std::move(wanted), std::move(givenUp));
        },
        [](const std::shared_ptr<const Image>& image, std::uint32_t width, std::uint32_t height) {
            return Cache::downscaledToCover(image, Cache::PixelSize{width, height});
        }});
    return true;
}();

} // namespace

} // namespace zorvane
