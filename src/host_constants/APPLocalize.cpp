/*
 * Defines APPLocalize's constructor, which moves each argument into its country field, and
 * localizestring(), which returns one function-local static built by the default constructor.
 */
#include "host_constants/APPLocalize.h"

#include <utility>

namespace zorvane {

APPLocalize::APPLocalize(std::string countryCode, std::string countryPickerTitle, std::string countryNumber)
    : countryCode(std::move(countryCode)), countryPickerTitle(std::move(countryPickerTitle)),
      countryNumber(std::move(countryNumber)) {}

const APPLocalize& APPLocalize::localizestring() {
    static const APPLocalize shared;
    return shared;
}

} // namespace zorvane
