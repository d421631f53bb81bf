#pragma once

#include <functional>
#include <memory>
#include <string>

namespace zorvane {

// A queue of work, modelled on the platform's dispatch queues. The main queue runs on the main loop;
// every other queue runs on the worker executor (`Executor::workers()`), so tests can drain it by hand.
// Delays are always measured on the main loop's clock.
class DispatchQueue : public std::enable_shared_from_this<DispatchQueue> {
  public:
    using Work = std::function<void()>;

    // Quality of service of a worker queue. All worker queues share one pool, so it is recorded, not
    // used to order work.
    enum class Qos { background, utility, default_, userInitiated };

    virtual ~DispatchQueue() = default;

    // The queue of the main loop.
    static DispatchQueue& main();
    // A shared concurrent worker queue per quality of service.
    static DispatchQueue& global(Qos qos = Qos::default_);
    // A queue whose async jobs run one at a time in order; `sync` runs inline under its mutex.
    static std::shared_ptr<DispatchQueue> makeSerial(std::string label);
    // A queue whose jobs may run at the same time on several workers.
    static std::shared_ptr<DispatchQueue> makeConcurrent(std::string label, Qos qos = Qos::default_);

    // Runs `work` later on this queue. Safe from any thread.
    virtual void async(Work work) = 0;
    // Runs `work` on this queue once `seconds` have passed on the main loop's clock.
    virtual void asyncAfter(double seconds, Work work);
    // Runs `work` before returning; see each queue for where and under which exclusion.
    virtual void sync(const Work& work) = 0;

    const std::string& label() const { return label_; }
    Qos qos() const { return qos_; }

  protected:
    DispatchQueue(std::string label, Qos qos) : label_(std::move(label)), qos_(qos) {}

  private:
    std::string label_;
    Qos qos_;
};

} // namespace zorvane
