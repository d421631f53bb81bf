#include "client/Cache.h"

#include "client/DecodeBudget.h"
#include "client/PictureFiles.h"
#include "entry/CustomerSession.h"
#include "entry/WidgetFiles.h"
#include "platform/foundation/Base64.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/URL.h"
#include "platform/media/Image.h"
#include "platform/net/TemporaryFile.h"
#include "platform/net/URLSession.h"
#include "platform/runloop/DispatchQueue.h"
#include "platform/runloop/Executor.h"
#include "platform/runloop/ThreadPoolExecutor.h"
#include "platform/ui/Screen.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>
#include <map>
#include <mutex>
#include <new>
#include <set>
#include <vector>

namespace zorvane {

namespace {

std::size_t bytesOf(const Image& image) {
    std::size_t bytes = static_cast<std::size_t>(image.pixelWidth()) * image.pixelHeight() * 4;
    for (const auto& frame : image.images()) {
        if (frame.get() != &image) bytes += static_cast<std::size_t>(frame->pixelWidth()) * frame->pixelHeight() * 4;
    }
    return bytes;
}

bool isWebURL(const std::string& text) {
    auto url = URL::make(text);
    return url && (url->scheme() == "http" || url->scheme() == "https");
}

// What one asker waits for: the whole picture or a copy at the size shown.
struct Waiter {
    bool atShownSize = false;
    Cache::PixelSize shown;
    std::function<void(std::shared_ptr<const Image>)> completion;
    std::function<bool()> wanted;
};

// The askers of one address's fetch, or one local picture's decode. Its number tells work that ends late
// (a download, a decode) whether the fetch it was done for still runs: one cut loose at log-out does not.
struct Fetch {
    std::uint64_t number = 0;
    std::vector<Waiter> waiters;
    // Its download while under way: cancelled at log-out, since nothing it brings is kept then.
    std::shared_ptr<URLSessionTask> transfer;
};

// Main loop only. Keyed by address, or by a local picture's key. All of it is the signed-in customer's.
struct PictureFetches {
    std::map<std::string, Fetch> running;
    std::set<std::string> failed;
    // Addresses whose downloaded bytes are kept but were never decoded yet: still fresh from the server, so
    // bytes that do not decode are the picture's own fault, not bytes gone bad.
    std::set<std::string> undecoded;
    std::uint64_t lastNumber = 0;
    // That a download could not be written (a full disk) was said: once, until one is written again.
    bool notWrittenSaid = false;
    std::shared_ptr<CustomerSession> session; // whose pictures these are
    ObserverToken sessionEnd;
};

PictureFetches& pictureFetches() {
    static auto* fetches = new PictureFetches;
    return *fetches;
}

std::atomic<std::uint64_t> pictureLimit{20ull * 1024 * 1024};

// Downscaled copies (pictures shown at a cell's size, and those too large for the cache): small, so many
// fit, and never evicted by the cache's full-size pictures.
Cache& downscaledCopies() {
    static Cache copies(Cache::downscaledCapacityBytes);
    return copies;
}

// The picture cell's image view, in points (the cell's interface file).
constexpr double cellPictureWidth = 210;
constexpr double cellPictureHeight = 160;

// A line break never appears in an address, so these keys never meet one.
std::string shownKey(const std::string& key, Cache::PixelSize shown) {
    return key + "\n" + std::to_string(shown.width) + "x" + std::to_string(shown.height);
}

constexpr std::string_view localPrefix = "local\n";

// What is read from a picture's text once while it is held: its digest, and what its decode needs.
struct LocalText {
    std::weak_ptr<const std::string> text;
    std::size_t digest = 0;
    std::optional<std::uint64_t> bytesNeeded;
};

// Main loop only. By the address of the characters held: an entry whose text has gone stands for nothing,
// since another text may be held there now.
struct LocalTexts {
    std::unordered_map<const std::string*, LocalText> byAddress;
    std::size_t sweepAt = 64;
};

LocalText localText(const SharedText& base64) {
    static auto* texts = new LocalTexts;
    const std::string* at = &base64.str();
    if (auto found = texts->byAddress.find(at); found != texts->byAddress.end() && !found->second.text.expired())
        return found->second;
    // Those of texts gone are dropped now and then, so that the entries follow the texts held.
    if (texts->byAddress.size() >= texts->sweepAt) {
        std::erase_if(texts->byAddress, [](const auto& entry) { return entry.second.text.expired(); });
        texts->sweepAt = std::max<std::size_t>(64, 2 * texts->byAddress.size());
    }
    // The header is read from the text's start; the whole text is decoded on the worker.
    constexpr std::size_t headerText = 128 * 1024;
    const std::string_view text = base64;
    const auto head = Base64::decode(text.substr(0, std::min(text.size(), headerText) / 4 * 4));
    LocalText read{base64.watch(), std::hash<std::string_view>{}(text),
                   head ? Image::decodeBytesNeeded(*head) : std::nullopt};
    // An empty text holds nothing to follow: read again each time, at no cost.
    if (!read.text.expired()) texts->byAddress.insert_or_assign(at, read);
    return read;
}

std::string localKey(const std::string& key, const LocalText& text) {
    return std::string(localPrefix) + key + "\n" + std::to_string(text.digest);
}

// What the askers of one decode want made of the picture.
struct Wants {
    bool whole = false;
    Cache::PixelSize wholeFallback;
    std::vector<Cache::PixelSize> shown;
};

Wants wantsOf(const std::vector<Waiter>& waiters) {
    Wants wants;
    for (const auto& waiter : waiters) {
        if (!waiter.atShownSize) {
            if (!wants.whole) wants.wholeFallback = waiter.shown;
            wants.whole = true;
        } else if (std::ranges::find(wants.shown, waiter.shown) == wants.shown.end()) {
            wants.shown.push_back(waiter.shown);
        }
    }
    return wants;
}

struct Decoded {
    bool decoded = false;
    // Cut short (its job dropped unrun, or too little memory to decode): nothing is held against the address,
    // so a later ask starts again.
    bool interrupted = false;
    // The kept file it was to be decoded from went before its turn (pushed out, or the customer logged out).
    bool bytesGone = false;
    std::shared_ptr<const Image> whole;
    bool wholeDownscaled = false;
    std::vector<std::pair<Cache::PixelSize, std::shared_ptr<const Image>>> shown;
};

// Where a decode's picture comes from and what is said when it brings none. Kept until every asker is
// served, so that a size asked for after the decode began is made from the same bytes, not fetched again.
struct PictureSource {
    std::uint64_t bytesNeeded = 0;
    std::function<std::shared_ptr<const Image>()> decode; // none for a kept file
    std::string finalUrl;
    std::string failure;
    std::filesystem::path file; // the bytes kept on disk, read in the decode's turn
    // The bytes held in memory without a usable folder, taken in the decode's turn.
    std::optional<std::weak_ptr<const Bytes>> held;
    // Kept by an earlier fetch and decoded since, or by an earlier run: not fresh from the server.
    bool keptEarlier = false;
};
using SharedSource = std::shared_ptr<const PictureSource>;

// The start of a file, enough for a picture's header.
std::optional<Bytes> fileHead(const std::filesystem::path& path) {
    constexpr std::size_t headerBytes = 256 * 1024;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    Bytes head(headerBytes);
    in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(in.gcount()));
    return head;
}

// A picture decoded from the bytes kept for it, in a file or in memory: nothing of it is held for it while it
// waits for its turn. Its turn counts the bytes too, read whole beside the decode. A kept file's header is
// read once (as it is kept, off the main loop; an earlier run's here), and what it tells is remembered with
// it.
SharedSource keptSource(const std::string& address, const PictureFiles::Kept& kept, std::string finalUrl,
                        std::string failure, bool keptEarlier) {
    std::optional<std::uint64_t> needed;
    std::uint64_t bytes = 0;
    if (!kept.file.empty()) {
        needed = kept.decodeNeeds;
        if (!needed) {
            if (const auto head = fileHead(kept.file)) needed = Image::decodeBytesNeeded(*head);
            if (needed) PictureFiles::shared().noteDecodeNeeds(address, *needed);
        }
        bytes = kept.fileBytes;
    } else if (const auto held = kept.bytes.lock()) {
        needed = Image::decodeBytesNeeded(*held);
        bytes = held->size();
    }
    return std::make_shared<const PictureSource>(PictureSource{
        .bytesNeeded = needed.value_or(Image::largestDecodeBytes) + bytes,
        .finalUrl = std::move(finalUrl),
        .failure = std::move(failure),
        .file = kept.file,
        .held = kept.file.empty() ? std::optional(kept.bytes) : std::nullopt,
        .keptEarlier = keptEarlier});
}

// The whole of an open file, read into one allocation of its size.
Bytes readAll(std::istream& in) {
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0);
    if (size <= 0 || !in) return {};
    Bytes bytes(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), size);
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

// On a worker: what the askers want of the picture. The whole picture goes with the job unless kept.
Decoded decodedFor(const std::shared_ptr<const Image>& image, const Wants& wants, std::size_t cacheCapacity) {
    Decoded out;
    if (!image) return out;
    out.decoded = true;
    if (wants.whole) {
        if (bytesOf(*image) <= cacheCapacity) {
            out.whole = image;
        } else {
            out.whole = Cache::downscaledToCover(image, wants.wholeFallback);
            out.wholeDownscaled = out.whole != image;
        }
    }
    for (const auto& size : wants.shown)
        out.shown.emplace_back(size, Cache::downscaledToCover(image, size));
    return out;
}

// The fetch under way for `key`, when it is the one numbered `number`.
Fetch* fetchUnderWay(const std::string& key, std::uint64_t number) {
    auto& running = pictureFetches().running;
    const auto entry = running.find(key);
    return entry != running.end() && entry->second.number == number ? &entry->second : nullptr;
}

bool isWanted(const std::string& key, std::uint64_t number) {
    const auto* fetch = fetchUnderWay(key, number);
    return fetch && std::ranges::any_of(fetch->waiters, [](const Waiter& waiter) {
               return !waiter.wanted || waiter.wanted();
           });
}

void deliverLater(std::function<void(std::shared_ptr<const Image>)> completion,
                  std::shared_ptr<const Image> image) {
    DispatchQueue::main().async(
        [completion = std::move(completion), image = std::move(image)] { completion(image); });
}

// Log-out: nothing of the customer's pictures stays in memory (decoded pictures, their copies, the preview's,
// the failed addresses, bytes held without a folder), and the fetches and decodes under way are cut loose, so
// that whatever they bring later is dropped. Those still waiting for them are answered with none; those who
// gave up (a closed screen, a preview of the customer's) are not told, as when a decode gives up its turn.
void customerLeft() {
    auto& fetches = pictureFetches();
    auto running = std::exchange(fetches.running, {});
    fetches.failed.clear();
    fetches.undecoded.clear();
    fetches.notWrittenSaid = false;
    fetches.session.reset();
    Cache::shared().removeAllObjects();
    PictureFiles::shared().forgetAll();
    for (auto& [key, fetch] : running)
        if (fetch.transfer) fetch.transfer->cancel();
    for (auto& [key, fetch] : running) {
        for (auto& waiter : fetch.waiters)
            if (!waiter.wanted || waiter.wanted()) deliverLater(std::move(waiter.completion), nullptr);
    }
}

// Adds a waiter under `key`; true when it is the first, which starts the work.
bool addWaiter(const std::string& key, Waiter waiter) {
    auto& fetches = pictureFetches();
    if (auto session = CustomerSession::current(); session != fetches.session) {
        fetches.session = session;
        fetches.sessionEnd = session->whenEnded(customerLeft);
    }
    auto [entry, first] = fetches.running.try_emplace(key);
    if (first) entry->second.number = ++fetches.lastNumber;
    entry->second.waiters.push_back(std::move(waiter));
    return first;
}

// Copies at shown sizes made from a picture the cache keeps whole: no fetch, no decode of the file.
SharedSource keptWhole(std::shared_ptr<const Image> whole, std::uint64_t copyBytes) {
    return std::make_shared<const PictureSource>(PictureSource{
        copyBytes, [whole = std::move(whole)]() -> std::shared_ptr<const Image> { return whole; }, {}, {}});
}

void decodeInTurn(const std::string& key, SharedSource source);
void download(const std::string& address);

void finishDecode(const std::string& key, std::uint64_t number, const Decoded& decoded,
                  const SharedSource& source) {
    // Cut loose at log-out: nothing it brought is kept, nobody is told.
    if (!fetchUnderWay(key, number)) return;
    auto& fetches = pictureFetches();
    const bool local = key.starts_with(localPrefix);
    // Kept bytes that decoded before, or that an earlier run kept, and do not decode now went bad (a file
    // torn by a power loss, changed on disk): the picture is fetched once more, and only bytes fresh from the
    // server that do not decode make it fail.
    const bool wentBad = !decoded.decoded && !decoded.interrupted && source->keptEarlier;
    if (decoded.bytesGone || wentBad) {
        // The kept bytes went meanwhile: fetched again for those still waiting, else for nobody.
        PictureFiles::shared().forget(key);
        if (isWanted(key, number)) return download(key);
        fetches.running.erase(key);
        return;
    }
    if (!decoded.interrupted) fetches.undecoded.erase(key);
    if (decoded.decoded) {
        if (decoded.whole) {
            // Kept under the final URL and under the text asked for, so a redirected image is found again
            // by the same request. A downscaled copy is kept apart as well, where the cache's full-size
            // pictures cannot push it out.
            for (auto* store : {&Cache::shared(), decoded.wholeDownscaled ? &downscaledCopies() : nullptr}) {
                if (!store) continue;
                store->setObject(decoded.whole, source->finalUrl.empty() ? key : source->finalUrl);
                store->setObject(decoded.whole, key);
            }
        }
        for (const auto& [size, image] : decoded.shown)
            downscaledCopies().setObject(image, shownKey(key, size));
    } else if (!local && !decoded.interrupted) {
        fetches.failed.insert(key);
        PictureFiles::shared().forget(key);
        // The address is left out: its query may hold a token.
        Log::print("A picture could not be loaded: " + source->failure);
    }
    auto node = fetches.running.extract(key);
    if (!node) return;
    std::vector<Waiter> later;
    for (auto& waiter : node.mapped().waiters) {
        if (!decoded.decoded) {
            waiter.completion(nullptr);
            continue;
        }
        std::shared_ptr<const Image> image = waiter.atShownSize ? nullptr : decoded.whole;
        for (const auto& [size, copy] : decoded.shown)
            if (waiter.atShownSize && size == waiter.shown) image = copy;
        if (image) {
            waiter.completion(image);
            continue;
        }
        later.push_back(std::move(waiter));
    }
    // Asked for at another size after the decode began: made in a turn of its own, from the whole picture
    // when the cache keeps it, else from the same bytes again. Never fetched again.
    bool starts = false;
    std::uint64_t copyBytes = 0;
    for (auto& waiter : later) {
        if (auto kept = waiter.atShownSize ? Cache::picture(key, waiter.shown) : Cache::picture(key)) {
            waiter.completion(kept);
            continue;
        }
        copyBytes += std::uint64_t{waiter.shown.width} * waiter.shown.height * 4;
        // Joins a fetch one of the completions above may have started.
        starts = addWaiter(key, std::move(waiter)) || starts;
    }
    if (!starts) return;
    auto whole = Cache::shared().object(key);
    decodeInTurn(key, whole ? keptWhole(std::move(whole), copyBytes) : source);
}

// Tells the main loop once how a decode ended. Held by the decode's job (and by the job keeping a download
// before it), so that a job dropped unrun (its executor went with jobs pending) still answers those waiting,
// as a decode cut short: otherwise later asks would join a decode that never ends.
class DecodeReport {
  public:
    DecodeReport(std::string key, std::uint64_t number, SharedSource source)
        : key_(std::move(key)), number_(number), source_(std::move(source)) {}
    ~DecodeReport() {
        if (!sent_) send(Decoded{.interrupted = true});
    }
    DecodeReport(const DecodeReport&) = delete;
    DecodeReport& operator=(const DecodeReport&) = delete;

    const PictureSource& source() const { return *source_; }
    const std::string& key() const { return key_; }
    std::uint64_t number() const { return number_; }
    // Hands the main loop the work that follows instead (what comes of it is told later, in its own way).
    void handOver(std::function<void()> work) {
        sent_ = true;
        DispatchQueue::main().async(std::move(work));
    }
    void send(Decoded decoded) {
        sent_ = true;
        // A closed main loop drops this: nobody is left to tell.
        DispatchQueue::main().async([key = key_, number = number_, decoded = std::move(decoded), source = source_] {
            finishDecode(key, number, decoded, source);
        });
    }

  private:
    std::string key_;
    std::uint64_t number_;
    SharedSource source_;
    bool sent_ = false;
};

// Decodes what `source` gives on a worker in its turn, taking its bytes of the budget, for those waiting
// under `key`; given up when none of them wants it any more.
void decodeInTurn(const std::string& key, SharedSource source) {
    const auto under = pictureFetches().running.find(key);
    if (under == pictureFetches().running.end()) return;
    const std::uint64_t number = under->second.number;
    const std::uint64_t bytesNeeded = source->bytesNeeded;
    auto start = [key, number, source = std::move(source)](std::shared_ptr<DecodeBudget::Turn> turn) {
        const auto* fetch = fetchUnderWay(key, number);
        if (!fetch) return;
        const Wants wants = wantsOf(fetch->waiters);
        const std::size_t capacity = Cache::shared().capacityBytes();
        // Kept bytes are taken as the turn starts: a file opened then is still read whole when removed
        // afterwards (pushed out, or at log-out), bytes held in memory stay held by the job. Gone already,
        // the picture is fetched again.
        std::shared_ptr<std::ifstream> file;
        if (!source->file.empty()) {
            file = std::make_shared<std::ifstream>(source->file, std::ios::binary);
            if (!*file) return finishDecode(key, number, Decoded{.bytesGone = true}, source);
        }
        std::shared_ptr<const Bytes> held;
        if (source->held) {
            held = source->held->lock();
            if (!held) return finishDecode(key, number, Decoded{.bytesGone = true}, source);
        }
        auto report = std::make_shared<DecodeReport>(key, number, source);
        // The turn goes back with the job, once the decoded picture is down to what is kept.
        Executor::decodes().execute([report = std::move(report), wants, capacity, turn, file, held] {
            Decoded decoded;
            try {
                std::shared_ptr<const Image> image;
                if (file) {
                    const Bytes bytes = readAll(*file);
                    image = Image::decode(bytes);
                } else if (held) {
                    image = Image::decode(*held);
                } else {
                    image = report->source().decode();
                }
                decoded = decodedFor(image, wants, capacity);
            } catch (const std::bad_alloc&) {
                // Too little memory for it now, which may pass: cut short, not a picture that fails.
                decoded = Decoded{.interrupted = true};
            }
            report->send(std::move(decoded));
        });
    };
    DecodeBudget::shared().enqueue(
        bytesNeeded, std::move(start), [key, number] { return isWanted(key, number); },
        [key, number] {
            if (fetchUnderWay(key, number)) pictureFetches().running.erase(key);
        });
}

std::mutex& keepingMutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}

std::shared_ptr<Executor>& keepingInstalled() {
    static std::shared_ptr<Executor> executor;
    return executor;
}

// Where downloads' bytes are flushed and kept, or read: a thread of its own, below the main loop's priority,
// so that this waits neither on the loop nor behind the decodes on the workers. One, so that pictures are
// kept in the order their downloads came: the least recently used go first.
std::shared_ptr<Executor> ownKeeping() {
    static const std::shared_ptr<Executor> thread = std::make_shared<ThreadPoolExecutor>(1);
    return thread;
}

Executor& keeping() {
    std::lock_guard lock(keepingMutex());
    if (auto& executor = keepingInstalled()) return *executor;
    return *ownKeeping();
}

// Hands what memory holds of pictures for want of a usable folder to the folder, now that it took a picture:
// written and flushed on the keeping thread, after the downloads handed to it before, then put in place on
// the main loop.
void writeHeldToFolder() {
    auto held = PictureFiles::shared().heldToWrite();
    if (held.empty()) return;
    keeping().execute([held = std::move(held)] {
        std::vector<std::pair<PictureFiles::Plan, PictureFiles::Staged>> written;
        for (const auto& [plan, bytes] : held) {
            auto staged = PictureFiles::stageHeld(plan, *bytes);
            if (!staged.part.empty()) staged.decodeNeeds = Image::decodeBytesNeeded(*bytes);
            written.emplace_back(plan, std::move(staged));
        }
        DispatchQueue::main().async([written = std::move(written)] {
            for (const auto& [plan, staged] : written) PictureFiles::shared().keepWritten(plan, staged);
        });
    });
}

// A download not written on its way in (a full disk) is no broken picture: those waiting are answered with
// none and it is asked for again when next shown. Said once, until a download is written again.
void notWritten(const std::string& address, std::uint64_t number, const std::string& why) {
    if (!std::exchange(pictureFetches().notWrittenSaid, true))
        Log::print("A picture could not be loaded: " + why);
    finishDecode(address, number, Decoded{.interrupted = true}, std::make_shared<const PictureSource>());
}

// A download's file is removed once its completion returns: moved (renamed, at no cost) to one of the same
// folder's own, which goes when the last hold on it does. None when that cannot be done.
std::shared_ptr<TemporaryFile> takeDownload(const std::filesystem::path& download) {
    auto taken = TemporaryFile::make(download.parent_path(),
                                     TemporaryFile::processPrefix(URLSessionTask::downloadPrefix));
    if (!taken) return nullptr;
    std::error_code error;
    std::filesystem::rename(download, taken->path(), error);
    if (error) return nullptr;
    return std::make_shared<TemporaryFile>(std::move(*taken));
}

// On the main loop, once a worker staged a download's bytes: kept and decoded in their turn, or, when they
// cannot be kept (larger than the bound), decoded from the bytes read. Nothing is kept once its fetch was cut
// loose (a log-out).
void keepDownload(const std::string& address, std::uint64_t number, const PictureFiles::Plan& plan,
                  const PictureFiles::Staged& staged, const std::string& finalUrl,
                  const std::string& failure) {
    if (!fetchUnderWay(address, number)) return PictureFiles::discard(staged);
    if (auto kept = PictureFiles::shared().keep(plan, staged)) {
        pictureFetches().undecoded.insert(address);
        // Kept in the folder: it has room again for what memory holds for want of it.
        if (!kept->file.empty()) writeHeldToFolder();
        return decodeInTurn(address, keptSource(address, *kept, finalUrl, failure, false));
    }
    // Neither kept nor read: the disk's fault, not the picture's.
    if (!staged.bytes) return notWritten(address, number, "Could not keep the downloaded picture.");
    // Not kept (larger than the bound): decoded from memory, which its turn counts too.
    const auto& bytes = staged.bytes;
    decodeInTurn(address,
                 std::make_shared<const PictureSource>(PictureSource{
                     Image::decodeBytesNeeded(*bytes).value_or(Image::largestDecodeBytes) + bytes->size(),
                     [bytes] { return Image::decode(*bytes); }, finalUrl, failure}));
}

// A download whose file could not be written (a full disk) came whole in memory: held there, as without a
// usable folder, and decoded from it; the folder takes it once it has room again.
void holdDownload(const std::string& address, std::uint64_t number, Bytes bytes, const std::string& finalUrl,
                  const std::string& failure) {
    keepDownload(address, number, PictureFiles::shared().plan(address),
                 PictureFiles::Staged{.bytes = std::make_shared<const Bytes>(std::move(bytes)),
                                      .trouble = "could not keep a picture's bytes: its download could not be written"},
                 finalUrl, failure);
}

// Fetches the picture at `address` for those waiting under it, then decodes it in its turn. Its bytes are
// kept (on disk, or in memory without a usable folder) while the customer who asked is signed in, so that
// however often its decode is given up or its copies pushed out, it is not fetched again.
void download(const std::string& address) {
    const auto under = pictureFetches().running.find(address);
    if (under == pictureFetches().running.end()) return;
    const std::uint64_t number = under->second.number;
    // Pictures have a size limit of their own, so a few endless links cannot fill memory; on their way in
    // they stay in the widget's transfers folder, which log-out removes.
    URLSessionConfiguration configuration =
        widgetDownloadSession(FileManager::defaultManager()).configuration();
    configuration.limits.maximumBodySize = Cache::maximumPictureBytes();
    URLSession session(configuration);
    // When its file cannot be written, it goes on in memory, within what memory may hold of pictures.
    auto task = session.downloadTask(address, PictureFiles::shared().memoryBoundBytes(),
                                     [address, number](const std::optional<URL>& location, std::optional<Bytes> bytes,
                                                       const std::optional<HTTPURLResponse>& response,
                                                       const std::optional<Error>& error) {
        // Cut loose at log-out: nothing of it is kept, in memory or in the next customer's folder.
        auto* fetch = fetchUnderWay(address, number);
        if (!fetch) return;
        fetch->transfer.reset();
        // Not written on its way in (a full disk), nor small enough to be held in memory instead: no broken
        // picture, so it is asked for again when it is next shown.
        if (error && error->kind == ErrorKind::io) return notWritten(address, number, error->message);
        if (error || (!location && !bytes) || !response) {
            const auto failure = std::make_shared<const PictureSource>(PictureSource{
                .failure = error      ? error->message
                           : response ? "the server answered " + std::to_string(response->statusCode) +
                                            " without a picture"
                                      : std::string("no reply")});
            return finishDecode(address, number, {}, failure);
        }
        std::string failure =
            "the server answered " + std::to_string(response->statusCode) + " without a picture";
        if (bytes) return holdDownload(address, number, std::move(*bytes), response->url, failure);
        pictureFetches().notWrittenSaid = false;
        // The download goes once this returns: its bytes are taken under a name of their own beside it, and
        // flushed and kept, or read, on a worker.
        auto taken = takeDownload(location->path());
        if (!taken) return notWritten(address, number, "Could not write the download file.");
        auto report = std::make_shared<DecodeReport>(address, number,
                                                     std::make_shared<const PictureSource>(PictureSource{}));
        keeping().execute([report, taken = std::move(taken), plan = PictureFiles::shared().plan(address),
                           finalUrl = response->url, failure = std::move(failure)]() mutable {
            auto staged = PictureFiles::stage(plan, taken->path());
            if (!staged.part.empty())
                if (const auto head = fileHead(staged.part))
                    staged.decodeNeeds = Image::decodeBytesNeeded(*head);
            // What was not moved away goes here, not on the main loop.
            taken.reset();
            report->handOver([address = report->key(), number = report->number(), plan = std::move(plan),
                              staged = std::move(staged), finalUrl = std::move(finalUrl),
                              failure = std::move(failure)] {
                keepDownload(address, number, plan, staged, finalUrl, failure);
            });
        });
    });
    under->second.transfer = task;
    task->resume();
}

} // namespace

std::size_t Cache::picturesAwaitingDecode() {
    return DecodeBudget::shared().waitingCount();
}

std::size_t Cache::picturesLoading() { return pictureFetches().running.size(); }

std::shared_ptr<Executor> Cache::installKeeping(std::shared_ptr<Executor> executor) {
    std::lock_guard lock(keepingMutex());
    auto before = std::exchange(keepingInstalled(), std::move(executor));
    return before ? before : ownKeeping();
}

Cache::PixelSize Cache::cellPixels() {
    const double scale = Screen::main().scale();
    return PixelSize{static_cast<std::uint32_t>(std::ceil(cellPictureWidth * scale)),
                     static_cast<std::uint32_t>(std::ceil(cellPictureHeight * scale))};
}

std::shared_ptr<const Image> Cache::downscaledToCover(const std::shared_ptr<const Image>& image, PixelSize size) {
    if (!image || image->isEmpty() || size.width == 0 || size.height == 0) return image;
    const std::uint32_t width = image->pixelWidth(), height = image->pixelHeight();
    const double factor = std::max(static_cast<double>(size.width) / width, static_cast<double>(size.height) / height);
    if (factor >= 1) return image;
    const auto outWidth = std::clamp<std::uint32_t>(static_cast<std::uint32_t>(std::ceil(width * factor)), 1, width);
    const auto outHeight = std::clamp<std::uint32_t>(static_cast<std::uint32_t>(std::ceil(height * factor)), 1, height);
    const auto& in = image->pixels();
    Bytes out(static_cast<std::size_t>(outWidth) * outHeight * 4);
    // Each source row adds into the output row it falls in; then every sum is divided by its count.
    std::vector<std::uint64_t> sums(static_cast<std::size_t>(outWidth) * 4);
    std::vector<std::uint32_t> columnOf(width);
    std::vector<std::uint64_t> columnCount(outWidth, 0);
    for (std::uint32_t x = 0; x < width; ++x) {
        columnOf[x] = static_cast<std::uint32_t>(static_cast<std::uint64_t>(x) * outWidth / width);
        ++columnCount[columnOf[x]];
    }
    std::uint32_t y = 0;
    for (std::uint32_t outY = 0; outY < outHeight; ++outY) {
        const auto rowEnd = static_cast<std::uint32_t>(static_cast<std::uint64_t>(outY + 1) * height / outHeight);
        std::fill(sums.begin(), sums.end(), 0);
        std::uint64_t rows = 0;
        for (; y < rowEnd; ++y, ++rows) {
            const std::uint8_t* row = in.data() + static_cast<std::size_t>(y) * width * 4;
            for (std::uint32_t x = 0; x < width; ++x) {
                std::uint64_t* sum = &sums[static_cast<std::size_t>(columnOf[x]) * 4];
                for (int c = 0; c < 4; ++c) sum[c] += row[x * 4 + c];
            }
        }
        std::uint8_t* target = out.data() + static_cast<std::size_t>(outY) * outWidth * 4;
        for (std::uint32_t x = 0; x < outWidth; ++x) {
            const std::uint64_t count = std::max<std::uint64_t>(columnCount[x] * rows, 1);
            for (int c = 0; c < 4; ++c)
                target[x * 4 + c] = static_cast<std::uint8_t>((sums[static_cast<std::size_t>(x) * 4 + c] + count / 2) / count);
        }
    }
    auto scaled = Image::make(outWidth, outHeight, std::move(out), image->scale());
    return scaled ? scaled : image;
}

std::shared_ptr<const Image> Cache::picture(const std::string& address) {
    if (auto cached = shared().object(address)) return cached;
    return downscaledCopies().object(address);
}

std::shared_ptr<const Image> Cache::picture(const std::string& address, PixelSize shown) {
    return downscaledCopies().object(shownKey(address, shown));
}

std::uint64_t Cache::maximumPictureBytes() { return pictureLimit.load(); }
void Cache::setMaximumPictureBytes(std::uint64_t bytes) { pictureLimit.store(bytes); }
std::uint64_t Cache::pictureFilesCapacityBytes() { return PictureFiles::shared().capacityBytes(); }
void Cache::setPictureFilesCapacityBytes(std::uint64_t bytes) { PictureFiles::shared().setCapacityBytes(bytes); }

bool Cache::hasFailed(const std::string& address) { return pictureFetches().failed.contains(address); }

void Cache::fetch(const std::string& address, std::function<void(std::shared_ptr<const Image>)> completion) {
    fetch(address, std::move(completion), Request{});
}

void Cache::fetch(const std::string& address, std::function<void(std::shared_ptr<const Image>)> completion,
                  Request request) {
    if (pictureFetches().failed.contains(address)) return deliverLater(std::move(completion), nullptr);
    const PixelSize shown = request.shownPixels.value_or(cellPixels());
    // Kept from an earlier fetch (a downscaled copy outlives the cache's eviction): not fetched again.
    if (auto kept = request.atShownSize ? picture(address, shown) : picture(address))
        return deliverLater(std::move(completion), std::move(kept));
    if (!addWaiter(address,
                   Waiter{request.atShownSize, shown, std::move(completion), std::move(request.wanted)}))
        return;
    // A copy at a shown size of a picture the cache keeps whole is made from it, without a fetch.
    if (auto whole = request.atShownSize ? shared().object(address) : nullptr) {
        return decodeInTurn(address,
                            keptWhole(std::move(whole), std::uint64_t{shown.width} * shown.height * 4));
    }
    // Bytes an earlier fetch kept are decoded again, not fetched again (unless they went bad).
    if (auto kept = PictureFiles::shared().kept(address)) {
        return decodeInTurn(address, keptSource(address, *kept, {}, "the bytes kept for it are no picture",
                                                !pictureFetches().undecoded.contains(address)));
    }
    download(address);
}

std::shared_ptr<const Image> Cache::localPicture(const std::string& key, const SharedText& base64,
                                                 PixelSize shown) {
    return downscaledCopies().object(shownKey(localKey(key, localText(base64)), shown));
}

void Cache::decodeLocalPicture(const std::string& key, SharedText base64, PixelSize shown,
                               std::function<void(std::shared_ptr<const Image>)> completion,
                               std::function<bool()> wanted) {
    const LocalText text = localText(base64);
    const std::string kept = localKey(key, text);
    if (auto image = downscaledCopies().object(shownKey(kept, shown)))
        return deliverLater(std::move(completion), image);
    if (!addWaiter(kept, Waiter{true, shown, std::move(completion), std::move(wanted)})) return;
    decodeInTurn(kept, std::make_shared<const PictureSource>(PictureSource{
                           text.bytesNeeded.value_or(Image::largestDecodeBytes), [base64 = std::move(base64)] {
                               auto bytes = Base64::decode(base64);
                               return bytes ? Image::decode(*bytes) : nullptr;
                           }}));
}

Cache& Cache::shared() {
    static Cache cache;
    return cache;
}

Cache::Cache(std::size_t capacityBytes) : capacity_(capacityBytes) {}

std::shared_ptr<const Image> Cache::object(const std::string& key) {
    std::lock_guard lock(mutex_);
    auto it = index_.find(key);
    if (it == index_.end()) return nullptr;
    order_.splice(order_.begin(), order_, it->second);
    return it->second->image;
}

void Cache::setObject(std::shared_ptr<const Image> image, const std::string& key) {
    if (!image) return;
    const std::size_t bytes = bytesOf(*image);
    std::lock_guard lock(mutex_);
    if (auto it = index_.find(key); it != index_.end()) {
        total_ -= it->second->bytes;
        order_.erase(it->second);
        index_.erase(it);
    }
    if (bytes > capacity_) return; // one image larger than the whole cache is not kept
    order_.push_front(Entry{key, std::move(image), bytes});
    index_[key] = order_.begin();
    total_ += bytes;
    evict();
}

void Cache::removeAllObjects() {
    // Emptying the shared cache forgets the downscaled copies too: nothing of the pictures stays.
    if (this == &shared()) downscaledCopies().removeAllObjects();
    std::lock_guard lock(mutex_);
    order_.clear();
    index_.clear();
    total_ = 0;
}

std::size_t Cache::totalBytes() const {
    std::lock_guard lock(mutex_);
    return total_;
}

void Cache::evict() {
    while (total_ > capacity_ && !order_.empty()) {
        total_ -= order_.back().bytes;
        index_.erase(order_.back().key);
        order_.pop_back();
    }
}

void Cache::image(std::optional<std::string> forUrl, std::function<void(std::shared_ptr<const Image>)> completion) {
    auto deliver = [completion](std::shared_ptr<const Image> image) {
        DispatchQueue::main().async([completion, image] { completion(image); });
    };
    if (!forUrl || forUrl->empty() || !isWebURL(*forUrl)) return deliver(nullptr);
    if (auto cached = picture(*forUrl)) return deliver(cached);
    DispatchQueue::main().async([requested = *forUrl, completion] { fetch(requested, completion); });
}

} // namespace zorvane
