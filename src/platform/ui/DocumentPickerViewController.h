#pragma once

#include "platform/foundation/URL.h"
#include "platform/ui/ViewController.h"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace zorvane {

class DocumentPickerViewController;

// Hears the picked documents once per picker (held weakly).
class DocumentPickerDelegate {
  public:
    virtual ~DocumentPickerDelegate() = default;
    virtual void documentPicker(DocumentPickerViewController& picker, const std::vector<URL>& urls) = 0;
    virtual void documentPickerWasCancelled(DocumentPickerViewController& picker) { (void)picker; }
};

// The picker of documents. The files on offer are the installed `PickerBackend`'s (on this machine, a
// folder the host names). In import mode the delegate gets file URLs of copies made for this pick, in a
// folder of their own that is removed with the picker (keep a hold with `importedFilesHold()` to read them
// later, or copy them); in open mode it gets the files themselves.
class DocumentPickerViewController : public ViewController {
    ZORVANE_OBJECT(DocumentPickerViewController)
  public:
    enum class Mode { import, open };

    DocumentPickerViewController(std::vector<std::string> documentTypes, Mode mode)
        : documentTypes_(std::move(documentTypes)), mode_(mode) {}
    ~DocumentPickerViewController() override;

    const std::vector<std::string>& documentTypes() const { return documentTypes_; }
    Mode mode() const { return mode_; }
    bool allowsMultipleSelection() const { return allowsMultipleSelection_; }
    void setAllowsMultipleSelection(bool allows) { allowsMultipleSelection_ = allows; }

    std::shared_ptr<DocumentPickerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<DocumentPickerDelegate> delegate) { delegate_ = std::move(delegate); }

    // The documents on offer (regular files).
    std::vector<URL> items() const;
    // Selects the offered document at `index` (replacing the selection without multiple selection), or
    // unselects it. False when out of range or after the pick ended.
    bool select(std::size_t index);
    const std::vector<std::size_t>& selectedIndices() const { return selected_; }
    // Hands over the selection (copies in import mode; a file that cannot be copied is left out).
    void finish();
    void cancel();
    // Ends the pick with `urls` as they are (back-ends that made their own copies); false when it ended.
    bool deliver(std::vector<URL> urls);
    bool hasFinished() const { return finished_; }

    // Keeps this pick's copies until the hold is released (also after the picker is gone).
    std::shared_ptr<const void> importedFilesHold() const { return inbox_; }

    void viewDidAppear(bool animated) override;

  private:
    std::vector<URL> importCopies(const std::vector<URL>& originals);

    std::vector<std::string> documentTypes_;
    Mode mode_;
    bool allowsMultipleSelection_ = false;
    std::weak_ptr<DocumentPickerDelegate> delegate_;
    std::vector<std::size_t> selected_;
    bool finished_ = false;
    std::shared_ptr<const std::filesystem::path> inbox_;
};

} // namespace zorvane
