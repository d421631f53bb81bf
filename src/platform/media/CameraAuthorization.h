#pragma once

#include <functional>
#include <memory>

namespace zorvane {

// The user's permission for the camera, which is the camera's own and independent of the photo library's.
// Completions arrive on the main loop, whatever thread the answer comes from.
class CameraAuthorization {
  public:
    enum class Status { notDetermined, restricted, denied, authorized };
    using AccessCompletion = std::function<void(bool granted)>;

    virtual ~CameraAuthorization() = default;

    virtual Status authorizationStatus() const = 0;
    // Asks the user once; later requests answer with what was decided.
    virtual void requestAccess(AccessCompletion completion) = 0;

    // The permission the widget uses: an in-memory one until another is installed.
    static std::shared_ptr<CameraAuthorization> shared();
    // Installs `authorization` and returns the previous one; null restores a fresh in-memory one.
    static std::shared_ptr<CameraAuthorization> install(std::shared_ptr<CameraAuthorization> authorization);
};

// The headless permission: a settable status and the answer the user gives when asked. The answer is posted
// to the main loop, as a device delivers it later.
class FakeCameraAuthorization final : public CameraAuthorization {
  public:
    Status authorizationStatus() const override { return status_; }
    void requestAccess(AccessCompletion completion) override;

    void setAuthorizationStatus(Status status) { status_ = status; }
    // What the user answers when asked while the status is not determined yet.
    void setAnswerOnRequest(bool grants) { grants_ = grants; }
    int accessRequests() const { return requests_; }

  private:
    Status status_ = Status::notDetermined;
    bool grants_ = true;
    int requests_ = 0;
};

} // namespace zorvane
