// The customer's session ends at log-out: what was told of its end hears it once, at the end; what is told
// after the end hears it at once; a dropped token hears nothing; and work of the ended session no longer runs.
#include "entry/CustomerSession.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace zorvane {
namespace {

TEST(CustomerSessionTest, ItsEndIsHeardOnceByWhatStillListensAndAtOnceAfterwards) {
    testing::TestEnvironment env;
    auto session = CustomerSession::current();
    int heard = 0;
    int dropped = 0;
    auto listening = session->whenEnded([&] { ++heard; });
    auto gone = session->whenEnded([&] { ++dropped; });
    gone.reset();
    bool ran = false;
    EXPECT_TRUE(session->whileCurrent([&] { ran = true; }));
    EXPECT_TRUE(ran);
    EXPECT_EQ(heard, 0);

    CustomerSession::endCurrent();
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(dropped, 0) << "a dropped token heard the end";
    EXPECT_TRUE(session->hasEnded());
    EXPECT_NE(CustomerSession::current(), session);
    ran = false;
    EXPECT_FALSE(session->whileCurrent([&] { ran = true; }));
    EXPECT_FALSE(ran);

    // Told after the end: at once, and never again.
    int late = 0;
    auto after = session->whenEnded([&] { ++late; });
    EXPECT_EQ(late, 1);
    CustomerSession::endCurrent();
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(late, 1);
}

} // namespace
} // namespace zorvane
