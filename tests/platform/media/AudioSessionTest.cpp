/*
 * Tests the audio session layer through a fake session installed as the shared one and through the
 * system session. Permission requests answer asynchronously: the fake posts its answer to the main
 * loop or to a worker, so each answer is checked only after the matching queue is drained. The
 * fake records every category and activation call, including refused ones, so tests can check both
 * the outcome and the call history. The last test expects the system session back even after an
 * earlier test installed a fake.
 */
#include "platform/media/AudioSession.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <optional>

using namespace zorvane;
using namespace zorvane::testing;

namespace {

using Category = AudioSession::Category;
using Permission = AudioSession::RecordPermission;

TEST(AudioSessionTest, FakeSessionAnswersOnTheMainLoopAndKeepsTheAnswer) {
    TestEnvironment env({.manualWorkers = true});
    auto fake = std::make_shared<FakeAudioSession>();
    AudioSession::install(fake);
    fake->setAnswerOnRequest(false);

    std::optional<bool> answer;
    AudioSession::shared().requestRecordPermission([&](bool granted) { answer = granted; });
    EXPECT_FALSE(answer.has_value()) << "the answer comes later";
    env.runUntilIdle();
    // The fake was told to refuse, so the answer is false and the stored permission becomes
    // denied.
    EXPECT_EQ(answer, false);
    EXPECT_EQ(fake->recordPermission(), Permission::denied);

    fake->setAnswerOnRequest(true);
    AudioSession::shared().requestRecordPermission([&](bool granted) { answer = granted; });
    env.runUntilIdle();
    // Once permission is decided, later requests return the stored answer even though the fake
    // would now grant; the request is still counted.
    EXPECT_EQ(answer, false) << "the user is asked once";
    EXPECT_EQ(fake->permissionRequests(), 2);

    // On a worker, for callers that must move to the main loop themselves.
    fake->setRecordPermission(Permission::granted);
    fake->setAnswerOnWorker(true);
    AudioSession::shared().requestRecordPermission([&](bool granted) { answer = granted; });
    env.runUntilIdle();
    // Draining the main loop is not enough here: the callback runs on a worker, which is still
    // paused by manualWorkers.
    EXPECT_EQ(answer, false);
    env.workers().runAll();
    EXPECT_EQ(answer, true);
}

TEST(AudioSessionTest, FakeSessionFailsCategoryAndActivationWhenTold) {
    TestEnvironment env;
    FakeAudioSession session;
    EXPECT_TRUE(session.setCategory(Category::playAndRecord));
    EXPECT_EQ(session.category(), Category::playAndRecord);

    session.setCategoryError(Error{ErrorKind::other, "category refused"});
    auto category = session.setCategory(Category::playback);
    ASSERT_FALSE(category);
    EXPECT_EQ(category.error().message, "category refused");
    // A refused category change leaves the previous category in place.
    EXPECT_EQ(session.category(), Category::playAndRecord);

    session.setActivationError(Error{ErrorKind::other, "busy"});
    EXPECT_FALSE(session.setActive(true));
    EXPECT_FALSE(session.isActive());
    session.setActivationError(std::nullopt);
    EXPECT_TRUE(session.setActive(true));
    EXPECT_TRUE(session.setActive(false));
    // The refused activation is still recorded, so the list holds three calls; categoryCalls
    // likewise counts the refused setCategory.
    EXPECT_EQ(session.activations(), (std::vector<bool>{true, true, false}));
    EXPECT_EQ(session.categoryCalls(), 2);
}

TEST(AudioSessionTest, SystemSessionGrantsOnAWorkerAndTheEnvironmentPutsItBack) {
    TestEnvironment env({.manualWorkers = true});
    auto& session = AudioSession::shared();
    EXPECT_NE(dynamic_cast<SystemAudioSession*>(&session), nullptr);
    EXPECT_TRUE(session.setCategory(Category::playAndRecord));
    EXPECT_TRUE(session.setActive(true));
    EXPECT_TRUE(session.isActive());

    std::optional<bool> answer;
    session.requestRecordPermission([&](bool granted) { answer = granted; });
    EXPECT_FALSE(answer.has_value());
    // The system session grants on a worker, so the answer appears only after the workers run.
    env.workers().runAll();
    EXPECT_EQ(answer, true);
    EXPECT_EQ(session.recordPermission(), Permission::granted);
}

} // namespace
