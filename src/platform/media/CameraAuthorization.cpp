/*
 * Keeps the process's camera permission in a mutex-guarded slot, an in-memory fake by default, and
 * implements the fake's request.
 */
#include "platform/media/CameraAuthorization.h"

#include "platform/runloop/MainLoop.h"

#include <mutex>

namespace zorvane {

namespace {

std::mutex& sharedMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<CameraAuthorization>& sharedSlot() {
    static std::shared_ptr<CameraAuthorization> authorization = std::make_shared<FakeCameraAuthorization>();
    return authorization;
}

} // namespace

std::shared_ptr<CameraAuthorization> CameraAuthorization::shared() {
    std::lock_guard lock(sharedMutex());
    // Returned by shared pointer, so a caller's copy stays alive across a later install.
    return sharedSlot();
}

std::shared_ptr<CameraAuthorization> CameraAuthorization::install(std::shared_ptr<CameraAuthorization> authorization) {
    std::lock_guard lock(sharedMutex());
    auto previous = std::move(sharedSlot());
    sharedSlot() = authorization ? std::move(authorization) : std::make_shared<FakeCameraAuthorization>();
    return previous;
}

void FakeCameraAuthorization::requestAccess(AccessCompletion completion) {
    ++requests_;
    // Only an undetermined status takes the configured answer; restricted and denied stay as they
    // are, and the completion gets true only for authorized.
    if (status_ == Status::notDetermined) status_ = grants_ ? Status::authorized : Status::denied;
    MainLoop::shared().post([completion = std::move(completion), granted = status_ == Status::authorized] {
        if (completion) completion(granted);
    });
}

} // namespace zorvane
