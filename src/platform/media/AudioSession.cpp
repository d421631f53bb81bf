/*
 * Holds the process's one audio session behind a mutex, replaceable for tests. It also implements
 * the system session, whose permission request always grants and whose category and activation
 * always succeed, and the fake one, which answers as configured and counts what it is asked.
 */
#include "platform/media/AudioSession.h"

#include "platform/runloop/DispatchQueue.h"
#include "platform/runloop/MainLoop.h"

#include <mutex>

namespace zorvane {

namespace {

std::mutex& sharedMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<AudioSession>& sharedSlot() {
    static std::shared_ptr<AudioSession> session = std::make_shared<SystemAudioSession>();
    return session;
}

} // namespace

AudioSession& AudioSession::shared() {
    std::lock_guard lock(sharedMutex());
    return *sharedSlot();
}

std::shared_ptr<AudioSession> AudioSession::install(std::shared_ptr<AudioSession> session) {
    std::lock_guard lock(sharedMutex());
    auto previous = std::move(sharedSlot());
    // The previous session is returned so a caller can reinstall it; null gets a fresh system
    // session, not the original one.
    sharedSlot() = session ? std::move(session) : std::make_shared<SystemAudioSession>();
    return previous;
}

AudioSession::RecordPermission SystemAudioSession::recordPermission() const {
    return permission_.load();
}

void SystemAudioSession::requestRecordPermission(PermissionCompletion completion) {
    // Set before the completion is queued, so recordPermission reads granted as soon as this
    // returns; the completion always receives true.
    permission_ = RecordPermission::granted;
    DispatchQueue::global().async([completion = std::move(completion)] {
        if (completion) completion(true);
    });
}

Result<void> SystemAudioSession::setCategory(Category category, Mode, CategoryOptions) {
    category_ = category;
    return Result<void>::success();
}

Result<void> SystemAudioSession::setActive(bool active) {
    active_ = active;
    return Result<void>::success();
}

AudioSession::Category SystemAudioSession::category() const {
    return category_;
}
bool SystemAudioSession::isActive() const {
    return active_;
}

void FakeAudioSession::requestRecordPermission(PermissionCompletion completion) {
    ++permissionRequests_;
    // The user is asked only once; the answer sticks.
    if (permission_ == RecordPermission::undetermined)
        permission_ = answer_ ? RecordPermission::granted : RecordPermission::denied;
    // The answer is captured now, so a later setRecordPermission does not change what this
    // completion receives.
    auto deliver = [completion = std::move(completion), granted = permission_ == RecordPermission::granted] {
        if (completion) completion(granted);
    };
    if (answerOnWorker_)
        DispatchQueue::global().async(std::move(deliver));
    else
        MainLoop::shared().post(std::move(deliver));
}

Result<void> FakeAudioSession::setCategory(Category category, Mode, CategoryOptions) {
    ++categoryCalls_;
    if (categoryError_) return *categoryError_;
    category_ = category;
    return Result<void>::success();
}

Result<void> FakeAudioSession::setActive(bool active) {
    // Every argument is recorded, including calls that then fail; on failure active_ keeps its old
    // value.
    activations_.push_back(active);
    if (activationError_) return *activationError_;
    active_ = active;
    return Result<void>::success();
}

} // namespace zorvane
