// A host application that embeds the widget and rates resolutions through the rating card, for the crash test
// that kills it at any moment and starts it again. Each round the customer writes "resolve" (the server's
// agent resolves the conversation), and answers the card with the round's stars and "Rating N". A start
// waits until the ratings a killed run left pending are taken by the server before asking for another
// resolution, and counts the rated resolution rows the screen draws at its opening.
//
//   zorvane_rating_crash_host --server URL --documents DIR --channel ID [--count N]
//
// Progress lines (CrashHostSupport.h): "online", "opened rated=K" (rows drawn with stars once the first
// history page is in),
// "asked N", "rated N", "settled N", at the end one "row ID STARS FEEDBACK" per resolution row the screen
// shows (newest first) and "done".

#include "cells/SystemsTVCell.h"
#include "chat/RateUsVC.h"
#include "crash/NumberedText.h"
#include "crash/CrashHostSupport.h"
#include "support/UtcSecondNow.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/StarRatingView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"

#include <algorithm>
#include <charconv>
#include <optional>

using namespace zorvane;
using namespace zorvane::crashhost;

namespace {

constexpr std::string_view feedbackPrefix = "Rating ";
std::string feedbackOf(int n) { return std::string(feedbackPrefix) + std::to_string(n); }
int starsOf(int n) { return 1 + n % 5; }

// The round of one of the host's feedback texts; none for any other text.
std::optional<int> roundOf(const std::string& text) { return zorvane::testing::numberAfter(feedbackPrefix, text); }

class Host final : public CrashHost {
  public:
    using CrashHost::CrashHost;

    int run() {
        launchOnline(true);
        progress("opened rated=" + std::to_string(drawnRatings().size()));
        for (;;) {
            // A rating given before a kill reaches the server before the next resolution could overtake it.
            wait([&] { return store().getAllPendingFeedbacks().empty(); }, "pending ratings to settle");
            // The server's answer brings its record of the resolution, which takes the screen's own row.
            wait([&] { return !showsOwnResolutionRow(); }, "the server's record of the last rating");
            const int n = highestRound() + 1;
            if (n > options_.count) break;
            if (!card()) {
                // A status and the server's record of its resolution share only their time, to the second: each
                // resolution is asked for in a second of its own, so that the rating finds the record it rates.
                wait([&] { return zorvane::testing::utcSecondNow() > newestResolutionTime(); }, "the next second");
                type("resolve");
                progress("asked " + std::to_string(n));
                wait([&] { return card() != nullptr; }, "the rating card");
            }
            // The card's presentation ends before it takes touches.
            loop().runUntil([] { return false; }, ViewController::transitionDuration + 0.1);
            answer(*card(), n);
            // The card answers once it has gone: the rating is then on its row and in the store.
            wait([&] { return !card() && highestRound() >= n; }, "the rating on its row");
            progress("rated " + std::to_string(n));
            wait([&] { return store().getAllPendingFeedbacks().empty(); }, "rating " + std::to_string(n));
            progress("settled " + std::to_string(n));
        }
        finish([](const ConversationsByUUID& row) {
            if (row.type != "system") return std::string("-");
            return std::to_string(row.id) + " " + std::to_string(row.rating.value_or(0)) + " " +
                   row.feedback.value_or("");
        });
        return EXIT_SUCCESS;
    }

  private:
    void reportWaiting() override {
        for (const auto& pending : store().getAllPendingFeedbacks())
            progress("pending: " + pending.request.feedback + " sends " + std::to_string(pending.sends));
    }

    std::shared_ptr<RateUsVC> card() const {
        return std::dynamic_pointer_cast<RateUsVC>(screen_->presentedViewController());
    }

    // The feedback texts the table draws on resolution rows with stars.
    std::vector<std::string> drawnRatings() {
        std::vector<std::string> rated;
        auto table = screen_->chatTableView.lock();
        if (!table) return rated;
        for (int row = 0; row < table->numberOfRows(); ++row) {
            auto cell = table->cellForRow(IndexPath(row, 0));
            if (!cell) {
                table->setVisibleRange(row, 1);
                cell = table->cellForRow(IndexPath(row, 0));
            }
            auto system = std::dynamic_pointer_cast<SystemsTVCell>(cell);
            if (!system) continue;
            auto stars = system->viewRating.lock();
            auto words = system->labelFeedback.lock();
            if (stars && stars->rating() > 0 && words && words->text()) rated.push_back(*words->text());
        }
        table->setVisibleRange(0, 0);
        return rated;
    }

    std::string newestResolutionTime() const {
        std::string newest;
        for (const auto& row : screen_->conversationArrayList)
            if (row.type == "system") newest = std::max(newest, row.timestamp.value_or(""));
        return newest;
    }

    bool showsOwnResolutionRow() const {
        const auto& rows = screen_->conversationArrayList;
        return std::any_of(rows.begin(), rows.end(),
                           [](const ConversationsByUUID& row) { return row.type == "system" && row.id == 0; });
    }

    // The last round the widget has a rating of, stored on a row.
    int highestRound() const {
        int highest = 0;
        for (const auto& row : screen_->conversationArrayList)
            if (row.type == "system") highest = std::max(highest, roundOf(row.feedback.value_or("")).value_or(0));
        return highest;
    }

    // The stars touched where that many end, the feedback typed, Submit tapped.
    void answer(RateUsVC& rate, int n) {
        auto stars = rate.ratingView.lock();
        auto field = rate.txtFieldFeedback.lock();
        auto submit = rate.buttonSubmit.lock();
        if (!stars || !field || !submit) giveUp("the rating card's controls");
        stars->touch(starsOf(n) - 0.4);
        field->userBeginsEditing();
        field->userTypes(feedbackOf(n));
        submit->simulateTap();
        loop().runUntilIdle();
    }
};

} // namespace

int main(int argc, char** argv) {
    Host host(parse(argc, argv));
    return host.run();
}
