#include "platform/media/PDFDocument.h"

#include "platform/foundation/FileManager.h"
#include "platform/media/Image.h"
#include "platform/media/PDFColourProfiles.h"

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-image.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>

namespace zorvane {

namespace {

// Poppler reports every oddity of a broken file on stderr; for the widget a broken file is just one it
// does not show.
void silencePoppler() {
    static std::once_flag once;
    std::call_once(once,
                   [] { poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr); });
}

// Poppler sets up state shared by every document (a colour profile among it) at the process's first render,
// unguarded: two documents rendered at once on two threads race there. Renders go one at a time until one has
// come out; from then on each document's own lock is enough, so a small page never waits on another
// document's heavy one. Never destroyed, as the locks below: a render may hold it while the process exits.
struct FirstRender {
    std::mutex turn;
    std::atomic<bool> done{false};
};

FirstRender& firstRender() {
    static auto* first = new FirstRender;
    return *first;
}

// Little CMS keeps a white point in a function-static that it writes on every black-point search, and Poppler
// runs one for each ICC-based colour space a page paints in: two such renders at once write it together.
// Documents that may paint in one render one at a time; other documents never wait for them.
std::mutex& colourProfileTurn() {
    static auto* turn = new std::mutex;
    return *turn;
}

// The renders under way. Poppler cannot stop one part-way, and it uses its own statics, the worker pool's and
// this file's to the end: the process's exit waits for them before any static goes, and starts no other.
struct Renders {
    std::mutex mutex;
    std::condition_variable idle;
    int running = 0;
    bool closed = false;
};

Renders& renders() {
    static auto* under = new Renders;
    return *under;
}

void closeRendersAndWait() {
    auto& all = renders();
    std::unique_lock lock(all.mutex);
    all.closed = true;
    all.idle.wait(lock, [&] { return all.running == 0; });
}

// One render counted as under way for as long as it lives; none once the process is exiting.
class RenderUnderWay {
  public:
    RenderUnderWay() {
        // Exit runs the wait before the destructors of the statics that were there when it was registered,
        // so each thread registers it at its first render: every static a render uses is made by then
        // (Poppler's when a document is opened, the thread's pool before the thread), and renders make none.
        thread_local const bool waitsAtExit = (std::atexit(closeRendersAndWait), true);
        (void)waitsAtExit;
        auto& all = renders();
        std::lock_guard lock(all.mutex);
        entered_ = !all.closed;
        if (entered_) ++all.running;
    }
    ~RenderUnderWay() {
        if (!entered_) return;
        auto& all = renders();
        std::lock_guard lock(all.mutex);
        if (--all.running == 0) all.idle.notify_all();
    }
    RenderUnderWay(const RenderUnderWay&) = delete;
    RenderUnderWay& operator=(const RenderUnderWay&) = delete;

    explicit operator bool() const { return entered_; }
    // False once the process has begun to exit: a render that waited for its turn meanwhile does not start.
    bool stillWanted() const {
        auto& all = renders();
        std::lock_guard lock(all.mutex);
        return !all.closed;
    }

  private:
    bool entered_ = false;
};

bool startsAsPDF(std::span<const std::uint8_t> bytes) {
    // Poppler itself looks for the header within the first kilobyte.
    static constexpr std::string_view marker = "%PDF-";
    const std::size_t window = std::min<std::size_t>(bytes.size(), 1024);
    std::string_view head(reinterpret_cast<const char*>(bytes.data()), window);
    return head.find(marker) != std::string_view::npos;
}

} // namespace

PDFDocument::PDFDocument(std::unique_ptr<poppler::document> document, bool colourProfiles)
    : document_(std::move(document)), pageCount_(document_->pages()), colourProfiles_(colourProfiles) {}

PDFDocument::~PDFDocument() = default;

std::shared_ptr<const PDFDocument> PDFDocument::adopt(poppler::document* raw, bool colourProfiles) {
    std::unique_ptr<poppler::document> document(raw);
    if (!document || document->is_locked() || document->pages() <= 0) return nullptr;
    return std::shared_ptr<const PDFDocument>(new PDFDocument(std::move(document), colourProfiles));
}

std::shared_ptr<const PDFDocument> PDFDocument::open(const URL& url) {
    if (!url.isFileURL()) return nullptr;
    const std::filesystem::path path = url.path();
    auto attributes = FileManager::defaultManager().attributesOfItem(path);
    // A regular file only: a directory, a device or a pipe is never handed to the parser.
    if (!attributes || !attributes->size || *attributes->size > maximumFileSize) return nullptr;
    auto bytes = FileManager::defaultManager().contents(path);
    if (!bytes) return nullptr;
    return make(*bytes);
}

std::shared_ptr<const PDFDocument> PDFDocument::make(std::span<const std::uint8_t> bytes) {
    if (bytes.empty() || bytes.size() > maximumFileSize || !startsAsPDF(bytes)) return nullptr;
    silencePoppler();
    // The document takes the bytes over, so it never points into memory the caller may free.
    poppler::byte_array data(bytes.begin(), bytes.end());
    poppler::document* loaded = poppler::document::load_from_data(&data);
    return adopt(loaded, loaded && mayPaintWithColourProfiles(bytes));
}

std::optional<PDFDocument::Size> PDFDocument::pageSize(int index) const {
    if (index < 0 || index >= pageCount_) return std::nullopt;
    std::lock_guard lock(mutex_);
    std::unique_ptr<poppler::page> page(document_->create_page(index));
    if (!page) return std::nullopt;
    const poppler::rectf box = page->page_rect(poppler::crop_box);
    Size size{std::abs(box.width()), std::abs(box.height())};
    // Pages turned a quarter are shown (and rendered) on their side.
    const auto orientation = page->orientation();
    if (orientation == poppler::page::landscape || orientation == poppler::page::seascape)
        std::swap(size.width, size.height);
    return size;
}

std::shared_ptr<const Image> PDFDocument::renderPage(int index, double scale) const {
    if (!(scale > 0) || !std::isfinite(scale)) return nullptr;
    const RenderUnderWay render;
    if (!render) return nullptr;
    auto size = pageSize(index);
    if (!size) return nullptr;
    const double width = std::ceil(size->width * scale);
    const double height = std::ceil(size->height * scale);
    if (!(width >= 1 && height >= 1) || width > Image::maxDimension || height > Image::maxDimension ||
        width * height > static_cast<double>(Image::maxPixels))
        return nullptr;

    // Only the render holds the locks: the pixels are turned after it, from this call's own image.
    poppler::image rendered;
    {
        auto& first = firstRender();
        std::unique_lock setUp(first.turn, std::defer_lock);
        if (!first.done.load(std::memory_order_acquire)) setUp.lock();
        std::unique_lock profiles(colourProfileTurn(), std::defer_lock);
        if (colourProfiles_) profiles.lock();
        std::lock_guard lock(mutex_);
        if (!render.stillWanted()) return nullptr;
        std::unique_ptr<poppler::page> page(document_->create_page(index));
        if (!page) return nullptr;
        poppler::page_renderer renderer;
        renderer.set_render_hint(poppler::page_renderer::antialiasing, true);
        renderer.set_render_hint(poppler::page_renderer::text_antialiasing, true);
        renderer.set_image_format(poppler::image::format_argb32);
        renderer.set_paper_color(0xffffffff);
        const double dpi = 72.0 * scale;
        rendered = renderer.render_page(page.get(), dpi, dpi);
        // A page that came out went through the whole set-up; after a failed one the next render goes alone
        // again.
        if (setUp.owns_lock() && rendered.is_valid()) first.done.store(true, std::memory_order_release);
    }
    if (!rendered.is_valid() || rendered.format() != poppler::image::format_argb32 || rendered.width() <= 0 ||
        rendered.height() <= 0)
        return nullptr;

    // 0xAARRGGBB words, premultiplied, become straight RGBA bytes.
    const auto w = static_cast<std::uint32_t>(rendered.width());
    const auto h = static_cast<std::uint32_t>(rendered.height());
    Bytes pixels(static_cast<std::size_t>(w) * h * 4);
    const char* data = rendered.const_data();
    const int stride = rendered.bytes_per_row();
    for (std::uint32_t y = 0; y < h; ++y) {
        const char* row = data + static_cast<std::ptrdiff_t>(y) * stride;
        for (std::uint32_t x = 0; x < w; ++x) {
            std::uint32_t word;
            std::memcpy(&word, row + x * 4, 4);
            const std::uint32_t a = word >> 24;
            std::uint32_t r = (word >> 16) & 0xff, g = (word >> 8) & 0xff, b = word & 0xff;
            if (a != 0 && a != 255) {
                r = std::min<std::uint32_t>(255, r * 255 / a);
                g = std::min<std::uint32_t>(255, g * 255 / a);
                b = std::min<std::uint32_t>(255, b * 255 / a);
            }
            std::uint8_t* out = pixels.data() + (static_cast<std::size_t>(y) * w + x) * 4;
            out[0] = static_cast<std::uint8_t>(r);
            out[1] = static_cast<std::uint8_t>(g);
            out[2] = static_cast<std::uint8_t>(b);
            out[3] = static_cast<std::uint8_t>(a);
        }
    }
    return Image::make(w, h, std::move(pixels), scale);
}

} // namespace zorvane
