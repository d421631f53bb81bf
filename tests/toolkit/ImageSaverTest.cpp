#include "toolkit/ImageSaver.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/Image.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace zorvane {
namespace {

using Status = PhotoLibrary::AuthorizationStatus;

class ImageSaverTest : public ::testing::Test {
  protected:
    void SetUp() override {
        token = NotificationCenter::defaultCenter().addObserver("showToastReciept", nullptr,
                                                                [this](const Notification&) { ++confirmations; });
    }

    // Starts one write and runs the main loop until every answer has arrived.
    std::vector<std::string> write() {
        std::vector<std::string> outcomes;
        ImageSaver::make(library)->writeToPhotoAlbum(image, [&](Result<void> result) {
            outcomes.push_back(result ? "saved" : "failed: " + result.error().description());
        });
        loop.runUntilIdle();
        return outcomes;
    }

    testing::TestEnvironment loop;
    CapturingSink& log = loop.log();
    std::shared_ptr<FakePhotoLibrary> library = std::make_shared<FakePhotoLibrary>();
    std::shared_ptr<const Image> image = Image::make(1, 1, Bytes(4, 0xFF));
    ObserverToken token;
    int confirmations = 0;
};

TEST_F(ImageSaverTest, OnlyASavedImageIsConfirmed) {
    struct Case {
        Status status;
        Status answer;
        std::optional<Error> saveError;
        bool saved;
        int requests;
    };
    const std::vector<Case> cases = {
        {Status::authorized, Status::authorized, std::nullopt, true, 0},
        {Status::limited, Status::limited, std::nullopt, true, 0},
        {Status::notDetermined, Status::authorized, std::nullopt, true, 1}, // asked first, then saved
        {Status::notDetermined, Status::denied, std::nullopt, false, 1},
        {Status::denied, Status::denied, std::nullopt, false, 0},
        {Status::restricted, Status::restricted, std::nullopt, false, 0},
        {Status::authorized, Status::authorized, Error{ErrorKind::io, "disk full"}, false, 0},
    };
    for (const auto& c : cases) {
        library = std::make_shared<FakePhotoLibrary>();
        library->setAuthorizationStatus(c.status);
        library->setAnswerOnRequest(c.answer);
        library->setSaveError(c.saveError);
        confirmations = 0;
        log.clear();

        const auto outcomes = write();
        ASSERT_EQ(outcomes.size(), 1u);
        EXPECT_EQ(outcomes[0] == "saved", c.saved) << outcomes[0];
        EXPECT_EQ(confirmations, c.saved ? 1 : 0) << outcomes[0];
        EXPECT_EQ(library->album().size(), c.saved ? 1u : 0u);
        EXPECT_EQ(library->authorizationRequests(), c.requests);
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_EQ(log.lines()[0].starts_with("Save finished!"), c.saved) << log.lines()[0];
    }
}

TEST_F(ImageSaverTest, AFailedSaveSaysWhy) {
    library->setAuthorizationStatus(Status::authorized);
    library->setSaveError(Error{ErrorKind::io, "disk full"});
    EXPECT_EQ(write(), (std::vector<std::string>{"failed: disk full"}));
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"Save failed: disk full"}));
}

TEST_F(ImageSaverTest, EachWriteIsConfirmedOnceWhenItCompletesWithoutHoldingTheSaver) {
    library->setAuthorizationStatus(Status::authorized);
    {
        auto saver = ImageSaver::make(library);
        saver->writeToPhotoAlbum(image);
        saver->writeToPhotoAlbum(image);
    } // the writes keep their saver alive
    EXPECT_EQ(confirmations, 0); // nothing before the library answers
    loop.runUntilIdle();
    EXPECT_EQ(confirmations, 2);
    EXPECT_EQ(library->album().size(), 2u);
}

} // namespace
} // namespace zorvane
