#pragma once

#include <memory>
#include <optional>
#include <string>

namespace zorvane {

class ActivityIndicator;
class ImageView;
class Label;
class View;
struct ConversationsByUUID;
struct FileDataModel;

// Pieces of filling that several message cells share. Each takes the outlet as the cell holds it and does
// nothing when the nib left it unconnected.

// The message's first attachment; null when it has none.
const FileDataModel* firstFile(const ConversationsByUUID& row);

void setLabelText(const std::weak_ptr<Label>& label, std::string text);
// An empty name clears the image.
void setImageNamed(const std::weak_ptr<ImageView>& imageView, std::string_view name);

// Shown with the caption when it has text; otherwise hidden with empty text.
void showCaption(const std::weak_ptr<Label>& label, const std::optional<std::string>& caption);

// The download overlay and its animated indicator while the message's file is being fetched; both hidden
// otherwise.
void showDownloadOverlay(const std::weak_ptr<View>& overlay, const std::weak_ptr<ImageView>& indicator,
                         bool downloading);

// The failure controls of an own-side attachment: the failure view and its mark show exactly when the message
// failed; while a re-upload runs the mark gives way to the spinning spinner, which is stopped and hidden
// otherwise.
struct UploadControls {
    std::shared_ptr<View> failureView;
    std::shared_ptr<View> failureMark; // the part a re-upload tap hides
    std::shared_ptr<ActivityIndicator> spinner;

    void show(bool failed, bool uploading) const;
    // A re-upload has started: the mark goes, the spinner turns.
    void beginUpload() const;
};

// The light-blue rounded container of image and agent file messages.
void applyMessageContainerLook(View& container);

} // namespace zorvane
