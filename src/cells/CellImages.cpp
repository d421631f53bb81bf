/*
 * Loads cell images with process-wide caches keyed by the bundle's folder. Both caching functions
 * first look the key up under one shared mutex, then load with the lock released, then insert
 * under the lock again. If two threads load the same key at once, `emplace` keeps whichever entry
 * was stored first, and both callers return that entry. The overload that takes a file type has no
 * cache and reads and decodes on every call.
 */
#include "cells/CellImages.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "platform/media/Image.h"
#include "toolkit/GifImage.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace zorvane {
namespace {

// Keyed by the bundle's folder too, so a host (or a test) that moves a bundle gets that folder's images.
std::string folderKey(const Bundle& bundle) {
    // Bundles with no root all share the key of an empty folder string.
    auto root = bundle.root();
    return root ? root->string() : std::string();
}

// One mutex guards both caches.
std::mutex& cacheMutex() {
    static std::mutex mutex;
    return mutex;
}

} // namespace

std::shared_ptr<const Image> loadImageFromPodBundle(std::string_view named) {
    return loadImageFromPodBundle(named, Bundle::library());
}

std::shared_ptr<const Image> loadImageFromPodBundle(std::string_view named, const Bundle& bundle) {
    // Entries may hold null, and a null entry is returned from the cache like any other.
    static std::map<std::pair<std::string, std::string>, std::shared_ptr<const Image>> images;
    std::pair<std::string, std::string> key{folderKey(bundle), std::string(named)};
    {
        std::lock_guard lock(cacheMutex());
        if (auto found = images.find(key); found != images.end()) return found->second;
    }
    // Loaded with the lock released, so a slow read does not block other lookups; two racing
    // callers may both read the file.
    auto image = Image::named(named, bundle);
    // A missing image is reported once and remembered as missing, so rows built again do not repeat the line.
    if (!image) Log::print("Image \"" + std::string(named) + "\" not found in the library's bundle");
    std::lock_guard lock(cacheMutex());
    // `emplace` never overwrites: if another thread stored this key meanwhile, its image is
    // returned and this one is dropped.
    return images.emplace(std::move(key), std::move(image)).first->second;
}

std::shared_ptr<const Image> loadImageFromPodBundle(std::string_view named, std::string_view ofType) {
    auto path = Bundle::library().path(named, ofType);
    if (!path) return nullptr;
    const auto bytes = Bundle::library().contents(*path);
    // A failed read gives null; otherwise the result is whatever `Image::decode` returns.
    return bytes ? Image::decode(*bytes) : nullptr;
}

std::shared_ptr<const Image> downloadIndicatorImage() {
    static std::map<std::string, std::shared_ptr<const Image>> decoded;
    // Keyed by the main bundle's folder, not the library's.
    std::string key = folderKey(Bundle::main());
    {
        std::lock_guard lock(cacheMutex());
        if (auto found = decoded.find(key); found != decoded.end()) return found->second;
    }
    // A null result is cached too, so a missing animation is not looked up again for this folder.
    auto image = GifImage::gif("cloudnew");
    std::lock_guard lock(cacheMutex());
    return decoded.emplace(std::move(key), std::move(image)).first->second;
}

} // namespace zorvane
