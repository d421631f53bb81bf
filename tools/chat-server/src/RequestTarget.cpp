/*
 * Splits an origin-form target with Boost.URL into its path and decoded query pairs, keeping every
 * pair in order so that lookups can match names loosely.
 */
#include "RequestTarget.h"

#include <boost/url/parse.hpp>
#include <boost/url/url_view.hpp>

#include <strings.h>

namespace zorvane::chatserver {

std::optional<RequestTarget> RequestTarget::parse(std::string_view target) {
    const auto parsed = boost::urls::parse_origin_form(target);
    if (!parsed) return std::nullopt;
    RequestTarget result;
    result.path_ = std::string(parsed->path());
    for (const auto& param : parsed->params()) {
        // A parameter without '=' is kept with an empty value; duplicates stay, and param returns
        // the first.
        result.params_.emplace_back(param.key, param.has_value ? param.value : std::string());
    }
    return result;
}

std::optional<std::string> RequestTarget::param(std::string_view name) const {
    for (const auto& [key, value] : params_) {
        if (key.size() == name.size() && strncasecmp(key.data(), name.data(), name.size()) == 0) return value;
    }
    return std::nullopt;
}

} // namespace zorvane::chatserver
