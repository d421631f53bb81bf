#include "platform/runloop/MainLoop.h"

#include "platform/runloop/SystemClock.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>

#include <algorithm>
#include <chrono>

namespace zorvane {

namespace {

// Neither is ever destroyed: workers still running while the process exits may post to the shared loop,
// which then holds their work without running it.
std::mutex& sharedMutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}

std::shared_ptr<MainLoop>& sharedLoop() {
    static auto* loop = new std::shared_ptr<MainLoop>;
    return *loop;
}

} // namespace

MainLoop::MainLoop(std::shared_ptr<Clock> clock)
    : clock_(clock ? std::move(clock) : std::make_shared<SystemClock>()), io_(), wakeTimer_(io_),
      owner_(std::this_thread::get_id()) {
    manual_ = dynamic_cast<ManualClock*>(clock_.get());
    if (manual_) manual_->attach(this);
}

MainLoop::~MainLoop() {
    if (manual_) manual_->detach(this);
    close();
}

void MainLoop::close() {
    // Released until nothing is left: what the dropped work captured may post or schedule more as it goes,
    // and that is dropped the same way. A timer and its pending work hold each other until then.
    for (;;) {
        decltype(delayed_) delayed;
        decltype(posted_) posted;
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
            delayed.swap(delayed_);
            posted.swap(posted_);
        }
        if (delayed.empty() && posted.empty()) return;
        for (auto& [key, state] : delayed)
            state->cancel();
        while (!posted.empty()) {
            auto work = std::move(posted.front());
            posted.pop_front();
        }
    }
}

bool MainLoop::isClosed() const {
    std::lock_guard lock(mutex_);
    return closed_;
}

MainLoop& MainLoop::shared() {
    return *sharedHeld();
}

std::shared_ptr<MainLoop> MainLoop::sharedHeld() {
    std::lock_guard lock(sharedMutex());
    auto& loop = sharedLoop();
    if (!loop) loop = std::make_shared<MainLoop>();
    return loop;
}

bool MainLoop::isSharedLoopThread() {
    std::lock_guard lock(sharedMutex());
    const auto& loop = sharedLoop();
    return loop && loop->isMainThread();
}

std::shared_ptr<MainLoop> MainLoop::install(std::shared_ptr<MainLoop> loop) {
    std::lock_guard lock(sharedMutex());
    return std::exchange(sharedLoop(), std::move(loop));
}

void MainLoop::post(Work work) {
    {
        std::lock_guard lock(mutex_);
        if (!closed_) {
            posted_.push_back(std::move(work));
            // Under the lock, so that a closed loop's context is never reached again.
            boost::asio::post(io_, [this] { runOnePosted(); });
            return;
        }
    }
    // Dropped outside the lock: its captures may post again.
    work = nullptr;
}

void MainLoop::runOnePosted() {
    Work work;
    {
        std::lock_guard lock(mutex_);
        if (posted_.empty()) return;
        work = std::move(posted_.front());
        posted_.pop_front();
    }
    work();
}

ScheduledWork MainLoop::postAfter(double seconds, Work work) {
    return postAtUptime(clock_->uptime() + std::max(seconds, 0.0), std::move(work));
}

ScheduledWork MainLoop::postAtUptime(double uptime, Work work) {
    auto state = std::make_shared<ScheduledWork::State>(std::move(work));
    {
        std::lock_guard lock(mutex_);
        if (!closed_) {
            auto it = delayed_.emplace(Key{uptime, nextOrder_++}, state).first;
            // The wake timer belongs to the loop's thread; a manual clock needs none.
            if (!manual_ && it == delayed_.begin()) boost::asio::post(io_, [this] { armWakeTimer(); });
            return ScheduledWork(state);
        }
    }
    state->cancel();
    return ScheduledWork(state);
}

bool MainLoop::isMainThread() const {
    return std::this_thread::get_id() == owner_.load();
}

void MainLoop::run() {
    owner_ = std::this_thread::get_id();
    restartIfStopped();
    auto guard = boost::asio::make_work_guard(io_);
    if (!manual_) armWakeTimer();
    io_.run();
}

std::size_t MainLoop::runUntilIdle() {
    std::size_t ran = 0;
    for (;;) {
        restartIfStopped();
        std::size_t round = io_.poll();
        if (fireOneDue()) ++round;
        if (round == 0) break;
        ran += round;
    }
    return ran;
}

bool MainLoop::runUntil(const std::function<bool()>& done, double realSeconds) {
    using namespace std::chrono;
    const auto deadline =
        steady_clock::now() + duration_cast<steady_clock::duration>(duration<double>(realSeconds));
    for (;;) {
        runUntilIdle();
        if (done()) return true;
        const auto now = steady_clock::now();
        if (now >= deadline) return false;
        // Wait in short slices for socket completions or posts from workers.
        restartIfStopped();
        auto guard = boost::asio::make_work_guard(io_);
        if (!manual_) armWakeTimer();
        io_.run_one_until(std::min(deadline, now + milliseconds(10)));
    }
}

void MainLoop::stop() {
    io_.stop();
}

void MainLoop::sleepFor(double seconds) {
    clock_->sleep(seconds);
}

std::size_t MainLoop::delayedCount() const {
    std::lock_guard lock(mutex_);
    return delayed_.size();
}

void MainLoop::advanceTo(ManualClock& clock, double targetUptime) {
    runUntilIdle();
    // Step from deadline to deadline so that work fired at one time can schedule more before the target.
    while (auto next = earliestDeadline()) {
        if (*next > targetUptime + dueTolerance) break;
        clock.setUptime(std::min(*next, targetUptime));
        runUntilIdle();
    }
    clock.setUptime(targetUptime);
    runUntilIdle();
}

std::optional<double> MainLoop::earliestDeadline() const {
    std::lock_guard lock(mutex_);
    if (delayed_.empty()) return std::nullopt;
    return delayed_.begin()->first.first;
}

bool MainLoop::fireOneDue() {
    std::shared_ptr<ScheduledWork::State> state;
    {
        std::lock_guard lock(mutex_);
        if (delayed_.empty() || delayed_.begin()->first.first > clock_->uptime() + dueTolerance) return false;
        state = std::move(delayed_.begin()->second);
        delayed_.erase(delayed_.begin());
    }
    if (auto work = state->take()) work();
    return true;
}

void MainLoop::armWakeTimer() {
    auto next = earliestDeadline();
    if (!next) return;
    if (wakeArmed_ && wakeDeadline_ == *next) return;
    const double delay = std::max(*next - clock_->uptime(), 0.0);
    wakeArmed_ = true;
    wakeDeadline_ = *next;
    wakeTimer_.expires_after(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(delay)));
    wakeTimer_.async_wait([this](const boost::system::error_code& error) {
        if (error == boost::asio::error::operation_aborted) return;
        wakeArmed_ = false;
        fireOneDue();
        // A timer may wake a hair early; arming again covers that and the next deadline alike.
        armWakeTimer();
    });
}

void MainLoop::restartIfStopped() {
    if (io_.stopped()) io_.restart();
}

} // namespace zorvane
