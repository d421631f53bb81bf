#pragma once

// Shared set-up of the toast tests: the test environment (a manual clock, fresh shared toast settings), a
// host view of phone size and a text measurer that gives each text the size the test names.

#include "platform/ui/TextMeasurer.h"
#include "platform/ui/View.h"
#include "support/TestEnvironment.h"
#include "toolkit/ToastManager.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zorvane::testing {

class ScriptedTextMeasurer final : public TextMeasurer {
  public:
    explicit ScriptedTextMeasurer(std::map<std::string, Size> sizes) : sizes_(std::move(sizes)) {}
    Size size(std::string_view text, const Font&, Size, int) const override {
        auto it = sizes_.find(std::string(text));
        return it == sizes_.end() ? Size{100, 19} : it->second;
    }

  private:
    std::map<std::string, Size> sizes_;
};

class ToastFixture : public ::testing::Test {
  protected:
    ToastFixture() {
        env.useTextMeasurer(std::make_shared<ScriptedTextMeasurer>(std::map<std::string, Size>{
            {"m200", {200, 19}}, {"m150", {150, 40}}, {"wide", {500, 19}}, {"title", {120, 19}}}));
    }
    ~ToastFixture() override {
        env.advance(60); // every fade, timer and delayed completion has run
    }

    TestEnvironment env;
    // What the toasts' completions report; kept here so that completions still pending when a test
    // ends (run by the destructor) have somewhere to go.
    std::vector<std::string> ends;
    std::shared_ptr<View> host = std::make_shared<View>(Rect{0, 0, 390, 844});
};

} // namespace zorvane::testing
