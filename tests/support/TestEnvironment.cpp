/*
 * Gives each test fresh process-wide objects and puts the previous ones back afterwards. The
 * constructor installs replacements and keeps what they replaced in Saved. The destructor restores
 * them with the transport first and the main loop last. resetProcessState runs at both ends, and a
 * static flag reports a second environment that exists at the same time.
 */
#include "support/TestEnvironment.h"

#include "cells/VoiceMessageCell.h"
#include "client/ApiClient.h"
#include "client/Cache.h"
#include "entry/ChatDatabase.h"
#include "entry/CustomUserDefaultChat.h"
#include "entry/CustomerSession.h"
#include "entry/StoreHandover.h"
#include "entry/UtilsClassChat.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/TimeZone.h"
#include "platform/foundation/UUID.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/AudioOutput.h"
#include "platform/media/AudioSession.h"
#include "platform/media/CameraAuthorization.h"
#include "platform/media/CaptureSource.h"
#include "platform/media/PhotoLibrary.h"
#include "platform/net/NetworkReachability.h"
#include "platform/net/Transport.h"
#include "platform/runloop/Executor.h"
#include "platform/ui/AnimationLog.h"
#include "platform/ui/Application.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Color.h"
#include "platform/ui/Device.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImpactFeedback.h"
#include "platform/ui/PickerBackend.h"
#include "platform/ui/PresentationLog.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextMeasurer.h"
#include "store/DatabaseChat.h"
#include "store/Singleton.h"
#include "store/StoreConnection.h"
#include "toolkit/ToastManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <utility>

namespace zorvane::testing {
namespace {

// exchange(true) returns the previous value, so a second live environment is detected when it is
// made.
std::atomic<bool> environmentExists{false};

// Shared objects with no previous instance worth keeping go back to what a fresh process has.
void resetProcessState() {
    // Runs before anything is saved and again after everything is put back, so neither the test
    // nor the next one inherits these shared objects.
    VoicePlayback::endShared();
    // Each test is a customer session of its own: work a previous test left running writes and blocks nothing.
    CustomerSession::endCurrent();
    abandonStoreHandover();
    NotificationCenter::resetDefaultCenter();
    StoreConnection::invalidateAll();
    Cache::shared().removeAllObjects();
    ToastManager::shared().reset();
    Application::shared().reset();
    Device::current().reset();
    Screen::main().reset();
    AnimationLog::shared().clear();
    PresentationLog::shared().clear();
    ImpactFeedback::clearRecordedImpacts();
    Color::removeAllNamed();
    Font::removeRegisteredFontNames();
    Locale::setCurrent(std::nullopt);
    TimeZone::setCurrent(std::nullopt);
    Calendar::setCurrent(std::nullopt);
}

} // namespace

// What the environment replaced, put back when it ends.
struct TestEnvironment::Saved {
    std::shared_ptr<MainLoop> loop;
    std::shared_ptr<Executor> workers;
    std::shared_ptr<LogSink> log;
    std::optional<std::filesystem::path> documentsRoot;
    std::optional<std::filesystem::path> hostBundleRoot;
    std::optional<std::filesystem::path> libraryBundleRoot;
    std::shared_ptr<DatabaseChat> singletonStore;
    std::shared_ptr<ChatDatabase> defaultsStore;
    std::string passphrase;
    std::shared_ptr<UtilsClassChat> settings;
    std::shared_ptr<ApiClient> client;
    std::shared_ptr<Transport> transport;
    std::shared_ptr<ReachabilityProvider> reachability;
    std::shared_ptr<const TextMeasurer> measurer;
    std::shared_ptr<PhotoLibrary> photoLibrary;
    std::shared_ptr<PickerBackend> pickers;
    std::shared_ptr<AudioSession> audioSession;
    CaptureSource::Factory captureSources;
    std::shared_ptr<CameraAuthorization> camera;
    AudioOutput::Factory audioOutputs;
    UUID::Generator generator;
    ClassRegistry::Factories classes;
};

// The clock is made before the loop that is built on it; this matches the members' declaration
// order.
TestEnvironment::TestEnvironment(Options options)
    : clock_(std::make_shared<ManualClock>(options.start)), loop_(std::make_shared<MainLoop>(clock_)),
      saved_(std::make_unique<Saved>()) {
    // A second environment only records a failure and goes on to replace the state anyway.
    if (environmentExists.exchange(true)) ADD_FAILURE() << "a test environment exists already";
    resetProcessState();

    Saved& saved = *saved_;
    // Each install or set call returns what it replaces, and that object is kept in Saved for the
    // destructor.
    saved.loop = MainLoop::install(loop_);
    // Workers are replaced only in this case; the destructor restores them only when workers_ is
    // set.
    if (options.manualWorkers) {
        workers_ = std::make_shared<ManualExecutor>();
        saved.workers = Executor::installWorkers(workers_);
    }
    saved.log = Log::setSink(log_);
    // The previous defaults back-end is not saved; the destructor sets it to null.
    UserDefaults::standard().setBackend(defaults_);

    auto& files = FileManager::defaultManager();
    saved.documentsRoot = files.documentsRoot();
    files.setDocumentsRoot(documents_.path());
    saved.hostBundleRoot = Bundle::main().root();
    Bundle::main().setRoot(std::nullopt);
    // The library bundle's root is only recorded here, so that a test that changes it gets it
    // restored.
    saved.libraryBundleRoot = Bundle::library().root();

    // The pass phrase setting is recorded and not changed; the destructor writes it back.
    saved.passphrase = DatabaseChat::passphraseSetting();
    saved.settings = UtilsClassChat::install(nullptr);
    saved.client = ApiClient::install(nullptr);
    // Both holders get the same store object, and each previous one is kept separately.
    auto store = std::make_shared<DatabaseChat>();
    saved.singletonStore = std::exchange(Singleton::sharedInstance().myLocalChatDB, store);
    saved.defaultsStore = std::exchange(CustomUserDefaultChat::sheard().dbChatObj, store);

    saved.transport = Transport::install(nullptr);
    saved.reachability = NetworkReachability::install(nullptr);
    saved.measurer = TextMeasurer::install(nullptr);
    saved.photoLibrary = PhotoLibrary::install(nullptr);
    saved.pickers = PickerBackend::install(nullptr);
    saved.audioSession = AudioSession::install(nullptr);
    saved.captureSources = CaptureSource::installFactory(nullptr);
    saved.camera = CameraAuthorization::install(nullptr);
    saved.audioOutputs = AudioOutput::installFactory(nullptr);
    saved.generator = UUID::setGenerator(nullptr);
    // Only a copy of the class registrations is taken; the destructor restores it whole.
    saved.classes = ClassRegistry::registrations();

    // Applied after resetProcessState has cleared locale and zone, so the options win.
    if (options.locale) setLocale(*options.locale);
    if (options.zone) setTimeZone(*options.zone);
}

TestEnvironment::~TestEnvironment() {
    Saved& saved = *saved_;
    // Transfers still running report back now, while this loop exists, and nothing stays queued.
    if (auto used = Transport::install(std::move(saved.transport))) {
        used->shutdown();
        loop_->runUntilIdle();
    }

    ClassRegistry::restoreRegistrations(std::move(saved.classes));
    UUID::setGenerator(std::move(saved.generator));
    PhotoLibrary::install(std::move(saved.photoLibrary));
    PickerBackend::install(std::move(saved.pickers));
    AudioSession::install(std::move(saved.audioSession));
    CaptureSource::installFactory(std::move(saved.captureSources));
    CameraAuthorization::install(std::move(saved.camera));
    AudioOutput::installFactory(std::move(saved.audioOutputs));
    TextMeasurer::install(std::move(saved.measurer));
    NetworkReachability::install(std::move(saved.reachability));

    Singleton::sharedInstance().myLocalChatDB = std::move(saved.singletonStore);
    CustomUserDefaultChat::sheard().dbChatObj = std::move(saved.defaultsStore);
    ApiClient::install(std::move(saved.client));
    UtilsClassChat::install(std::move(saved.settings));
    DatabaseChat::setPassphraseSetting(std::move(saved.passphrase));

    Bundle::library().setRoot(std::move(saved.libraryBundleRoot));
    Bundle::main().setRoot(std::move(saved.hostBundleRoot));
    FileManager::defaultManager().setDocumentsRoot(std::move(saved.documentsRoot));
    UserDefaults::standard().setBackend(nullptr);
    Log::setSink(std::move(saved.log));

    // Runs again after the restores, so that nothing this test made stays in the shared objects
    // the next test finds.
    resetProcessState();
    if (workers_) Executor::installWorkers(std::move(saved.workers));
    // Closed while still the shared loop: what its dropped work posts as it goes is dropped with it.
    loop_->close();
    MainLoop::install(std::move(saved.loop));
    // Cleared last so that the next environment can be made.
    environmentExists = false;
}

ManualExecutor& TestEnvironment::workers() {
    if (!workers_) ADD_FAILURE() << "the environment was made without manual workers";
    return *workers_;
}

// The captured lines are copied once and searched for a substring; for example, "upload failed"
// matches "error: upload failed (3)".
bool TestEnvironment::logContains(std::string_view text) const {
    const auto lines = log_->lines();
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

// Counts only whole-line matches: "Saved" counts a line "Saved" but not "Saved 2 items".
std::size_t TestEnvironment::logLinesEqualTo(std::string_view text) const {
    const auto lines = log_->lines();
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), text));
}

void TestEnvironment::setLocale(std::string_view locale) {
    Locale::setCurrent(Locale::named(locale));
    // The calendar is reset so that it follows the new locale.
    Calendar::setCurrent(std::nullopt);
}

void TestEnvironment::setTimeZone(std::string_view zone) {
    auto named = TimeZone::named(zone);
    // An unknown identifier records a failure and still passes the empty lookup to setCurrent.
    if (!named) ADD_FAILURE() << "no time zone " << zone;
    TimeZone::setCurrent(std::move(named));
}

void TestEnvironment::pointClientAt(const std::string& chatRoot) {
    // The root is set first, then a newly made client replaces whichever one was installed.
    UtilsClassChat::sheard().setBaseUrlChat(chatRoot);
    ApiClient::install(std::make_shared<ApiClient>());
}

void TestEnvironment::useTransport(std::shared_ptr<Transport> transport) {
    // The transport replaced here is simply dropped; only the one in use when the environment ends
    // is shut down.
    Transport::install(std::move(transport));
}

void TestEnvironment::useReachability(std::shared_ptr<ReachabilityProvider> provider) {
    NetworkReachability::install(std::move(provider));
}

void TestEnvironment::useTextMeasurer(std::shared_ptr<const TextMeasurer> measurer) {
    TextMeasurer::install(std::move(measurer));
}

void TestEnvironment::usePhotoLibrary(std::shared_ptr<PhotoLibrary> library) {
    PhotoLibrary::install(std::move(library));
}

} // namespace zorvane::testing
