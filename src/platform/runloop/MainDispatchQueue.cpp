#include "platform/runloop/MainDispatchQueue.h"

#include "platform/runloop/MainLoop.h"

#include <future>

namespace zorvane {

MainDispatchQueue::MainDispatchQueue() : DispatchQueue("zorvane.main", Qos::userInitiated) {}

void MainDispatchQueue::async(Work work) {
    // Held while posting: a worker may post just as the loop is swapped or torn down.
    MainLoop::sharedHeld()->post(std::move(work));
}

void MainDispatchQueue::asyncAfter(double seconds, Work work) {
    MainLoop::shared().postAfter(seconds, std::move(work));
}

void MainDispatchQueue::sync(const Work& work) {
    auto& loop = MainLoop::shared();
    if (loop.isMainThread()) {
        work();
        return;
    }
    std::promise<void> done;
    loop.post([&] {
        work();
        done.set_value();
    });
    done.get_future().wait();
}

} // namespace zorvane
