#include "platform/runloop/DispatchQueue.h"

#include "platform/runloop/ConcurrentDispatchQueue.h"
#include "platform/runloop/MainDispatchQueue.h"
#include "platform/runloop/MainLoop.h"
#include "platform/runloop/SerialDispatchQueue.h"

namespace zorvane {

namespace {

// Held by shared pointers like every other queue, so `shared_from_this()` works on all of them.
std::shared_ptr<DispatchQueue> makeGlobal(DispatchQueue::Qos qos, const char* label) {
    return std::make_shared<ConcurrentDispatchQueue>(label, qos);
}

} // namespace

// The shared queues are never destroyed: work dropped while the process exits may still post to them.
DispatchQueue& DispatchQueue::main() {
    static const auto* queue = new std::shared_ptr<DispatchQueue>(std::make_shared<MainDispatchQueue>());
    return **queue;
}

DispatchQueue& DispatchQueue::global(Qos qos) {
    static const auto* background =
        new std::shared_ptr<DispatchQueue>(makeGlobal(Qos::background, "zorvane.global.background"));
    static const auto* utility =
        new std::shared_ptr<DispatchQueue>(makeGlobal(Qos::utility, "zorvane.global.utility"));
    static const auto* standard =
        new std::shared_ptr<DispatchQueue>(makeGlobal(Qos::default_, "zorvane.global.default"));
    static const auto* initiated =
        new std::shared_ptr<DispatchQueue>(makeGlobal(Qos::userInitiated, "zorvane.global.user-initiated"));
    switch (qos) {
    case Qos::background:
        return **background;
    case Qos::utility:
        return **utility;
    case Qos::userInitiated:
        return **initiated;
    case Qos::default_:
        break;
    }
    return **standard;
}

std::shared_ptr<DispatchQueue> DispatchQueue::makeSerial(std::string label) {
    return std::make_shared<SerialDispatchQueue>(std::move(label));
}

std::shared_ptr<DispatchQueue> DispatchQueue::makeConcurrent(std::string label, Qos qos) {
    return std::make_shared<ConcurrentDispatchQueue>(std::move(label), qos);
}

void DispatchQueue::asyncAfter(double seconds, Work work) {
    // The delay runs on the main loop's clock; the queue is held until the work is handed to it.
    MainLoop::shared().postAfter(seconds, [queue = shared_from_this(), work = std::move(work)]() mutable {
        queue->async(std::move(work));
    });
}

} // namespace zorvane
