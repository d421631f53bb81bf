#pragma once

#include "platform/media/ImagePickerInfo.h"
#include "platform/ui/PhotoPickerViewController.h"
#include "platform/ui/PickerBackend.h"

#include <optional>
#include <set>
#include <vector>

namespace zorvane {

// Pickers for tests: the sources a test makes available, and an answer for each kind of picker, given on
// the main loop's next turn after the picker appears (a pick's information or a cancel; photo results with
// the test's providers; document URLs such as temporary files, or a cancel). Without an answer the
// picker waits for calls as a person would make them.
class FakePickerBackend final : public PickerBackend {
  public:
    bool isSourceTypeAvailable(ImagePickerController::SourceType sourceType) const override {
        return available_.count(sourceType) > 0;
    }
    std::vector<URL> documents() const override { return documents_; }

    void pickerDidAppear(ImagePickerController& picker) override;
    void pickerDidAppear(PhotoPickerViewController& picker) override;
    void pickerDidAppear(DocumentPickerViewController& picker) override;

    void setAvailable(ImagePickerController::SourceType sourceType, bool available);
    void setDocuments(std::vector<URL> documents) { documents_ = std::move(documents); }

    // none: the picker is cancelled.
    void answerImagePicker(std::optional<ImagePickerInfo> info);
    void answerPhotoPicker(std::vector<PhotoPickerResult> results);
    // none: the picker is cancelled.
    void answerDocumentPicker(std::optional<std::vector<URL>> urls);

    int appearances() const { return appearances_; }

  private:
    struct ImageAnswer {
        std::optional<ImagePickerInfo> info;
    };
    struct DocumentAnswer {
        std::optional<std::vector<URL>> urls;
    };

    std::set<ImagePickerController::SourceType> available_{ImagePickerController::SourceType::photoLibrary,
                                                          ImagePickerController::SourceType::savedPhotosAlbum};
    std::vector<URL> documents_;
    std::optional<ImageAnswer> imageAnswer_;
    std::optional<std::vector<PhotoPickerResult>> photoAnswer_;
    std::optional<DocumentAnswer> documentAnswer_;
    int appearances_ = 0;
};

} // namespace zorvane
