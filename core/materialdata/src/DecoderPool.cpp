/*
 * Keeps one process-wide pool of decoded materials, keyed by resolved path, material index,
 * representation index and colour space. `load` resolves the path through the `ORV_FILE_PATH`
 * search and then either shares an existing entry by raising its reference count or decodes a new
 * one. `release` lowers the count; at the last release it deletes the entry, unless asked to keep
 * it cached, in which case the entry stays with a count of 0 for a later load. Failures return
 * null or an empty list and leave their message in `lastError`, which has its own mutex so it can
 * be set and read independently of the pool lock.
 */
#include "materialdata/DecoderPool.h"

#include "materialdata/MaterialFileSearch.h"
#include "materialdata/TextConversion.h"

#include "DecoderObjects.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <stdexcept>

namespace {

namespace orvdec = orv::decoding::v1_9;

constexpr const wchar_t* kSearchVariable = L"ORV_FILE_PATH";

// The search finds regular files only. A name that is there as something else (a FIFO, a
// directory) is said to be that: the search path is no help then.
std::string notFoundMessage(const char* operation, const std::wstring& name) {
    const std::string kind = nonRegularFileKind(name);
    if (!kind.empty()) {
        return std::string(operation) + ": '" + toAscii(name, '?') + "' is " + kind + ", not a regular file";
    }
    return std::string(operation) + ": Can't find '" + toAscii(name, '?') + "'! Environment variable ORV_FILE_PATH set?";
}

// The display name of one material, empty when it has none. The buffer has one wide
// character more than we announce, so the text is always terminated.
std::wstring materialDisplayName(orvdec::OrvMaterialHandle material) {
    const int needed = orvdec::orvGetMaterialDisplayName(material, nullptr, 0);
    if (needed <= 0) {
        return std::wstring();
    }
    // The library reports the size in bytes, so with a 4-byte `wchar_t` a result of 24 gives 6
    // characters; a size smaller than one character reads as no name.
    const std::size_t characters = static_cast<std::size_t>(needed) / sizeof(wchar_t);
    if (characters == 0) {
        return std::wstring();
    }
    std::vector<wchar_t> buffer(characters + 1, L'\0');
    const int sizeBytes = static_cast<int>(characters * sizeof(wchar_t));
    if (orvdec::orvGetMaterialDisplayName(material, buffer.data(), sizeBytes) <= 0) {
        return std::wstring();
    }
    buffer[characters] = L'\0';
    return std::wstring(buffer.data());
}

} // namespace

std::wstring unnamedMaterialName(int materialIndex) {
    return L"Unnamed material " + std::to_wstring(materialIndex);
}

DecoderPool& DecoderPool::instance() {
    static DecoderPool pool;
    return pool;
}

DecoderPool::~DecoderPool() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (DecodedMaterial* entry : entries_) {
        delete entry;
    }
    entries_.clear();
}

void DecoderPool::setLastError(const std::string& text) {
    std::lock_guard<std::mutex> lock(errorMutex_);
    lastError_ = text;
}

std::string DecoderPool::lastError() const {
    std::lock_guard<std::mutex> lock(errorMutex_);
    return lastError_;
}

std::size_t DecoderPool::entryCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_.size();
}

DecodedMaterial* DecoderPool::load(const MaterialKey& key, bool keepCpuDecoder,
                                   const std::vector<RepresentationType>& typesNeedingSampler) {
    // The search, the lookup and any decode all run under the pool lock, so two loads of the same
    // key cannot both decode it.
    std::lock_guard<std::mutex> lock(mutex_);

    const std::wstring resolved = findMaterialFile(key.path, kSearchVariable);
    if (resolved.empty()) {
        setLastError(notFoundMessage("DecoderPool::load", key.path));
        return nullptr;
    }
    // Entries are matched on the resolved path, so a bare file name and the full path it resolves
    // to share one entry.
    MaterialKey searchKey = key;
    searchKey.path = resolved;

    for (DecodedMaterial* entry : entries_) {
        if (entry->key == searchKey) {
            ++entry->refCount;
            return entry;
        }
    }

    auto record = std::make_unique<DecodedMaterial>(searchKey);
    try {
        record->decode(keepCpuDecoder, typesNeedingSampler);
    } catch (const std::exception& e) {
        setLastError(std::string("DecoderPool::load: ") + e.what());
        // The failed record never enters the pool and is freed by its owner when the function
        // returns.
        record->reset();
        return nullptr;
    }
    entries_.reserve(entries_.size() + 1);  // a failed append must not leak the record
    entries_.push_back(record.get());
    // From here `entries_` holds the only owning pointer; it is freed by `release` or by the
    // pool's destructor.
    return record.release();
}

void DecoderPool::release(DecodedMaterial* entry, bool keepCached) {
    if (entry == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // A pointer the pool does not hold, such as one already deleted, is ignored.
    const auto found = std::find(entries_.begin(), entries_.end(), entry);
    if (found == entries_.end()) {
        return;
    }
    // For example, an entry loaded twice has count 2: the first release lowers it to 1, and the
    // second reaches the code below.
    if (entry->refCount >= 2) {
        --entry->refCount;
        return;
    }
    // A kept entry sits at count 0, and the next load of its key raises it to 1 again.
    entry->refCount = 0;
    if (!keepCached) {
        entries_.erase(found);
        delete entry;
    }
}

std::vector<std::wstring> DecoderPool::getContainedMaterials(const std::wstring& fileName) {
    std::vector<std::wstring> names;
    const std::wstring resolved = findMaterialFile(fileName, kSearchVariable);
    if (resolved.empty()) {
        setLastError(notFoundMessage("DecoderPool::getContainedMaterials", fileName));
        return names;
    }
    try {
        // `OpenFile` closes the handle when the try block is left, including by the throw below or
        // one from the queries.
        const decoderobjects::OpenFile file(orvdec::orvOpenFileW(resolved.c_str(), true, true));
        if (!file) {
            throw std::runtime_error("Cannot open Orv file");
        }
        const int count = orvdec::orvGetNumberOfMaterials(file.get());
        for (int i = 0; i < count; ++i) {
            std::wstring name = materialDisplayName(orvdec::orvGetMaterial(file.get(), i));
            // A material without a display name is listed by its index, e.g. "Unnamed material 3".
            names.push_back(name.empty() ? unnamedMaterialName(i) : std::move(name));
        }
    } catch (const std::exception& e) {
        setLastError(std::string("DecoderPool::getContainedMaterials: ") + e.what());
    }
    return names;
}
