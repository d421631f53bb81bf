/*
 * Scripted backend for tests: a test stores an answer for each kind of picker. Each
 * pickerDidAppear counts the appearance and, when an answer is set, posts it to the main loop to
 * be played on that picker. The answer is copied into the posted task and stays stored, so every
 * later picker of that kind gets it too.
 */
#include "platform/ui/FakePickerBackend.h"

#include "platform/runloop/MainLoop.h"
#include "platform/ui/DocumentPickerViewController.h"

namespace zorvane {

namespace {

// Answers on the loop's next turn, as a person would after the picker is on screen; a picker gone by
// then hears nothing.
template <class Picker, class Answer> void answerLater(Picker& picker, Answer answer) {
    // Only a weak reference is captured, so the posted task neither keeps the picker alive nor
    // acts on a destroyed one. The cast back to Picker holds because the weak pointer came from
    // that same picker.
    std::weak_ptr<ViewController> weak = picker.weak_from_this();
    MainLoop::shared().post([weak, answer = std::move(answer)]() mutable {
        if (auto self = std::static_pointer_cast<Picker>(weak.lock())) answer(*self);
    });
}

} // namespace

void FakePickerBackend::setAvailable(ImagePickerController::SourceType sourceType, bool available) {
    if (available)
        available_.insert(sourceType);
    else
        available_.erase(sourceType);
}

void FakePickerBackend::answerImagePicker(std::optional<ImagePickerInfo> info) { imageAnswer_ = ImageAnswer{std::move(info)}; }

void FakePickerBackend::answerPhotoPicker(std::vector<PhotoPickerResult> results) { photoAnswer_ = std::move(results); }

void FakePickerBackend::answerDocumentPicker(std::optional<std::vector<URL>> urls) {
    documentAnswer_ = DocumentAnswer{std::move(urls)};
}

void FakePickerBackend::pickerDidAppear(ImagePickerController& picker) {
    ++appearances_;
    if (!imageAnswer_) return;
    answerLater(picker, [answer = *imageAnswer_](ImagePickerController& p) {
        if (answer.info)
            p.finish(*answer.info);
        else
            p.cancel();
    });
}

void FakePickerBackend::pickerDidAppear(PhotoPickerViewController& picker) {
    ++appearances_;
    if (!photoAnswer_) return;
    // The task is mutable so that its own copy of the results can be moved into deliver.
    answerLater(picker, [results = *photoAnswer_](PhotoPickerViewController& p) mutable { p.deliver(std::move(results)); });
}

void FakePickerBackend::pickerDidAppear(DocumentPickerViewController& picker) {
    ++appearances_;
    if (!documentAnswer_) return;
    answerLater(picker, [answer = *documentAnswer_](DocumentPickerViewController& p) {
        if (answer.urls)
            p.deliver(*answer.urls);
        else
            p.cancel();
    });
}

} // namespace zorvane
