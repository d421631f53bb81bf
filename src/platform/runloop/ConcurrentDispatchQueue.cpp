/*
 * Each async job goes to whichever worker executor is installed when it is submitted; sync runs on
 * the caller's thread with no exclusion.
 */
#include "platform/runloop/ConcurrentDispatchQueue.h"

#include "platform/runloop/Executor.h"

namespace zorvane {

ConcurrentDispatchQueue::ConcurrentDispatchQueue(std::string label, Qos qos)
    : DispatchQueue(std::move(label), qos) {}

void ConcurrentDispatchQueue::async(Work work) {
    Executor::workers().execute(std::move(work));
}

void ConcurrentDispatchQueue::sync(const Work& work) {
    work();
}

} // namespace zorvane
