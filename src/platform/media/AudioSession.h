#pragma once

#include "platform/foundation/Result.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zorvane {

// The process's audio session: the user's permission to record, and the category and activation the widget
// asks for before it records. Completions may arrive on any thread; callers move to the main loop themselves.
class AudioSession {
  public:
    enum class Category { ambient, soloAmbient, playback, record, playAndRecord };
    enum class Mode { default_ };
    enum class CategoryOptions : unsigned { none = 0 };
    enum class RecordPermission { undetermined, denied, granted };
    using PermissionCompletion = std::function<void(bool granted)>;

    virtual ~AudioSession() = default;

    virtual RecordPermission recordPermission() const = 0;
    // Asks the user once; later requests answer with the decision already made.
    virtual void requestRecordPermission(PermissionCompletion completion) = 0;
    virtual Result<void> setCategory(Category category, Mode mode = Mode::default_,
                                     CategoryOptions options = CategoryOptions::none) = 0;
    virtual Result<void> setActive(bool active) = 0;
    virtual Category category() const = 0;
    virtual bool isActive() const = 0;

    // The session the widget uses: the system's until another is installed.
    static AudioSession& shared();
    // Installs `session` and returns the previous one (tests); null restores a fresh system session.
    static std::shared_ptr<AudioSession> install(std::shared_ptr<AudioSession> session);
};

// The session of this machine: a desktop process may use the capture device without asking, so permission
// is granted (on a worker thread, as a device answers); category and activation are kept and always succeed.
// Whether a microphone exists is the recorder's concern, not the session's.
class SystemAudioSession final : public AudioSession {
  public:
    RecordPermission recordPermission() const override;
    void requestRecordPermission(PermissionCompletion completion) override;
    Result<void> setCategory(Category category, Mode mode = Mode::default_,
                             CategoryOptions options = CategoryOptions::none) override;
    Result<void> setActive(bool active) override;
    Category category() const override;
    bool isActive() const override;

  private:
    std::atomic<RecordPermission> permission_{RecordPermission::undetermined};
    Category category_ = Category::soloAmbient;
    bool active_ = false;
};

// The headless session: the user's answer, failures of the category and of activation, and a record of what
// was asked. The permission answer is posted to the main loop (as a device answers later), or with
// `answerOnWorker` handed to a worker queue, so tests see a caller that forgets to move to the main loop.
class FakeAudioSession final : public AudioSession {
  public:
    RecordPermission recordPermission() const override { return permission_; }
    void requestRecordPermission(PermissionCompletion completion) override;
    Result<void> setCategory(Category category, Mode mode = Mode::default_,
                             CategoryOptions options = CategoryOptions::none) override;
    Result<void> setActive(bool active) override;
    Category category() const override { return category_; }
    bool isActive() const override { return active_; }

    void setRecordPermission(RecordPermission permission) { permission_ = permission; }
    // What the user answers when asked while the permission is undetermined.
    void setAnswerOnRequest(bool granted) { answer_ = granted; }
    void setAnswerOnWorker(bool onWorker) { answerOnWorker_ = onWorker; }
    // Makes later calls fail with `error` (none: they succeed again).
    void setCategoryError(std::optional<Error> error) { categoryError_ = std::move(error); }
    void setActivationError(std::optional<Error> error) { activationError_ = std::move(error); }

    int permissionRequests() const { return permissionRequests_; }
    int categoryCalls() const { return categoryCalls_; }
    // Every setActive argument, in order.
    const std::vector<bool>& activations() const { return activations_; }

  private:
    RecordPermission permission_ = RecordPermission::undetermined;
    bool answer_ = true;
    bool answerOnWorker_ = false;
    std::optional<Error> categoryError_;
    std::optional<Error> activationError_;
    Category category_ = Category::soloAmbient;
    bool active_ = false;
    int permissionRequests_ = 0;
    int categoryCalls_ = 0;
    std::vector<bool> activations_;
};

} // namespace zorvane
