#pragma once

#include "platform/media/ItemProvider.h"
#include "platform/media/PhotoLibrary.h"
#include "platform/ui/ViewController.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zorvane {

class PhotoPickerViewController;

struct PhotoPickerConfiguration {
    enum class Filter { images, any };
    Filter filter = Filter::images;
    // At most this many photos; 0 means no limit.
    int selectionLimit = 1;
};

struct PhotoPickerResult {
    std::shared_ptr<ItemProvider> itemProvider;
    std::optional<std::string> assetIdentifier;
};

// Hears the chosen photos once per picker (held weakly); an empty list when the person closed the picker
// without a choice.
class PhotoPickerViewControllerDelegate {
  public:
    virtual ~PhotoPickerViewControllerDelegate() = default;
    virtual void picker(PhotoPickerViewController& picker, std::vector<PhotoPickerResult> results) = 0;
};

// The picker of several photos of the library, up to the configuration's limit. A person selects offered
// photos in an order (`select`) and ends with `finish` or `cancel`; each result's item provider loads its
// image on a worker. A fake back-end answers with providers of its own once the picker has appeared.
class PhotoPickerViewController : public ViewController {
    ZORVANE_OBJECT(PhotoPickerViewController)
  public:
    explicit PhotoPickerViewController(PhotoPickerConfiguration configuration = {}) : configuration_(configuration) {}

    const PhotoPickerConfiguration& configuration() const { return configuration_; }

    std::shared_ptr<PhotoPickerViewControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<PhotoPickerViewControllerDelegate> delegate) { delegate_ = std::move(delegate); }

    // The photos on offer.
    std::vector<PhotoAsset> items() const;
    // Selects the offered photo at `index` after those selected before, or unselects it when it is selected.
    // False when out of range, past the limit or after the pick ended.
    bool select(std::size_t index);
    const std::vector<std::size_t>& selectedIndices() const { return selected_; }
    // Hands over the selection in the order it was made.
    void finish();
    // Hands over nothing.
    void cancel();
    // Ends the pick with `results` (back-ends); false when it already ended.
    bool deliver(std::vector<PhotoPickerResult> results);
    bool hasFinished() const { return finished_; }

    void viewDidAppear(bool animated) override;

  private:
    PhotoPickerConfiguration configuration_;
    std::weak_ptr<PhotoPickerViewControllerDelegate> delegate_;
    std::vector<std::size_t> selected_;
    bool finished_ = false;
};

} // namespace zorvane
