#pragma once

#include "platform/ui/CollectionViewCell.h"

#include <memory>
#include <string_view>

namespace zorvane {

class Label;

// One topic of the topics menu: the topic's name on a light-blue rounded chip. Laid out by the nib
// "TopicsCollectionViewCell" in the library's bundle; the chip's look is given when the nib wakes it.
class TopicsCollectionViewCell : public CollectionViewCell {
    ZORVANE_OBJECT(TopicsCollectionViewCell)
  public:
    // The nib's name, also the reuse identifier the topics collection registers it under.
    static constexpr std::string_view nibName = "TopicsCollectionViewCell";

    TopicsCollectionViewCell();

    std::weak_ptr<Label> lblTopicName;
    std::weak_ptr<View> uiCvMain;

    void awakeFromNib() override;
};

} // namespace zorvane
