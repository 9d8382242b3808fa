// File, material and representation entry points. Each one validates its
// arguments and converts failures into a null/false result plus the last error.
#include "Diagnostics.h"
#include "FileModel.h"
#include "SupportedProfiles.h"
#include "Text.h"

#include <cstring>

namespace orv {
namespace decoding {
namespace v1_9 {

using detail::counters;
using detail::guarded;
using detail::setLastError;

namespace {

// Shared by the two wide-text getters: (null, 0) asks for the size; a smaller
// buffer gets a truncated, terminated text.
int copyWideText(const std::wstring& text, wchar_t* buffer, int sizeBytes, const char* operation) {
    // The size counts the terminator and is in bytes, computed in 64 bits so a long text cannot
    // overflow: "abc" with a 4-byte wchar_t needs (3 + 1) * 4 = 16.
    const std::int64_t needed = (std::int64_t(text.size()) + 1) * std::int64_t(sizeof(wchar_t));
    if (!buffer) {
        if (sizeBytes != 0) {
            setLastError(std::string(operation) + ": null buffer with a non-zero size");
            return 0;
        }
        // A size query sets no error; a size past INT32_MAX is reported as 0.
        return needed > INT32_MAX ? 0 : int(needed);
    }
    // The buffer must hold at least the terminator, so there is always a slot to terminate.
    if (sizeBytes < int(sizeof(wchar_t))) {
        setLastError(std::string(operation) + ": buffer smaller than one character");
        return 0;
    }
    const std::size_t capacity = std::size_t(sizeBytes) / sizeof(wchar_t);
    // One slot is kept for the terminator, and odd trailing bytes are ignored. For example, "abc"
    // with sizeBytes 10 and a 4-byte wchar_t gives capacity 2 and n = 1, so "a" is copied and 8 is
    // returned.
    const std::size_t n = std::min(text.size(), capacity - 1);
    std::memcpy(buffer, text.data(), n * sizeof(wchar_t));
    buffer[n] = L'\0';
    // Returns the bytes written including the terminator. A result smaller than the size query's
    // answer means the text was truncated.
    return int((n + 1) * sizeof(wchar_t));
}

// An entry matches on an exact, case-sensitive name and any version at least the one asked for.
// Entries with a null name are skipped, and a count of 0 never matches.
bool profileSatisfies(const VersionedCompatibilityProfile* list, int count, const std::string& name, std::int32_t version) {
    for (int i = 0; i < count; ++i)
        if (list[i].name && name == list[i].name && list[i].version >= version) return true;
    return false;
}

}  // namespace

OrvFileHandle orvOpenFileW(const wchar_t* path, bool deferTextureData, bool verifyChecksums) {
    OrvFileHandle handle = guarded("orvOpenFileW", OrvFileHandle(nullptr), [&]() -> OrvFileHandle {
        if (!path) throw std::invalid_argument("null path");
        const std::string utf8 = detail::wideToUtf8(path);
        if (utf8.empty()) throw std::invalid_argument("empty path");
        std::string error;
        // A caller that does not defer texture data will read the whole file, so the system is
        // asked to bring it into its cache now.
        auto source = detail::openByteSource(utf8, !deferTextureData, error);
        if (!source) throw std::runtime_error("'" + utf8 + "': " + error);
        // Parse errors are rethrown with the path prefixed, so the last error names the file.
        try {
            auto model = detail::parseFile(std::move(source), verifyChecksums);
            auto* file = new OrvFile{std::move(model)};
            counters().filesOpened++;
            return file;
        } catch (const std::exception& e) {
            throw std::runtime_error("'" + utf8 + "': " + e.what());
        }
    });
    // Counted for every null result, including a null or empty path.
    if (!handle) counters().openFailures++;
    return handle;
}

// Takes the handle's address so it can null it: a second close of the same variable does nothing
// and is not counted.
void orvCloseFile(OrvFileHandle* file) {
    if (!file || !*file) return;
    delete *file;  // decoders keep their own reference to the file's data
    *file = nullptr;
    counters().filesClosed++;
}

int orvGetNumberOfMaterials(OrvFileHandle file) {
    if (!file) {
        setLastError("orvGetNumberOfMaterials: null file");
        return 0;
    }
    return int(file->model->materials.size());
}

OrvMaterialHandle orvGetMaterial(OrvFileHandle file, int index) {
    if (!file) {
        setLastError("orvGetMaterial: null file");
        return nullptr;
    }
    auto& materials = file->model->materials;
    // The negative check comes first, so the size_t cast below cannot turn -1 into a huge
    // valid-looking index.
    if (index < 0 || std::size_t(index) >= materials.size()) {
        setLastError("orvGetMaterial: material index " + std::to_string(index) + " out of range (" +
                     std::to_string(materials.size()) + " materials)");
        return nullptr;
    }
    // The handle points into the file's material list; nothing is copied.
    return &materials[std::size_t(index)];
}

OrvMaterialHandle orvGetDefaultMaterial(OrvFileHandle file) {
    if (!file) {
        setLastError("orvGetDefaultMaterial: null file");
        return nullptr;
    }
    // Only -1 means "none" here. A stored index past the list falls through to orvGetMaterial,
    // which reports it as out of range.
    const int d = file->model->defaultMaterial;
    if (d < 0) {
        setLastError("orvGetDefaultMaterial: the file marks no default material");
        return nullptr;
    }
    return orvGetMaterial(file, d);
}

int orvGetMaterialDisplayName(OrvMaterialHandle material, wchar_t* buffer, int sizeBytes) {
    if (!material) {
        setLastError("orvGetMaterialDisplayName: null material");
        return 0;
    }
    return copyWideText(material->displayName, buffer, sizeBytes, "orvGetMaterialDisplayName");
}

int orvGetNumberOfRepresentations(OrvMaterialHandle material) {
    if (!material) {
        setLastError("orvGetNumberOfRepresentations: null material");
        return 0;
    }
    return int(material->representations.size());
}

OrvRepresentationHandle orvGetRepresentation(OrvMaterialHandle material, int index) {
    if (!material) {
        setLastError("orvGetRepresentation: null material");
        return nullptr;
    }
    if (index < 0 || std::size_t(index) >= material->representations.size()) {
        setLastError("orvGetRepresentation: representation index " + std::to_string(index) + " out of range (" +
                     std::to_string(material->representations.size()) + " representations)");
        return nullptr;
    }
    return &material->representations[std::size_t(index)];
}

OrvRepresentationHandle orvGetBestSDKSupportedRepresentation(OrvMaterialHandle material) {
    if (!material) {
        setLastError("orvGetBestSDKSupportedRepresentation: null material");
        return nullptr;
    }
    // The first representation that isSupportedBySdk accepts wins, so the file's stored order
    // decides between several decodable ones.
    for (auto& rep : material->representations)
        if (detail::isSupportedBySdk(rep)) return &rep;
    setLastError("orvGetBestSDKSupportedRepresentation: no representation of this material can be decoded");
    return nullptr;
}

bool orvCheckRepresentationCompatibility(OrvRepresentationHandle representation,
                                         const VersionedCompatibilityProfile* profiles, int count,
                                         const VersionedCompatibilityProfile* extraProfiles, int extraCount) {
    const char* op = "orvCheckRepresentationCompatibility";
    if (!representation) {
        setLastError(std::string(op) + ": null representation");
        return false;
    }
    // A negative count is rejected, and a null list is accepted only with a count of 0.
    if (count < 0 || extraCount < 0 || (count > 0 && !profiles) || (extraCount > 0 && !extraProfiles)) {
        setLastError(std::string(op) + ": invalid profile list");
        return false;
    }
    // The representation's own class must be met by the primary list alone. A representation
    // without a class is never compatible. An incompatible result returns false without recording
    // an error.
    if (!representation->compatibilityClass ||
        !profileSatisfies(profiles, count, *representation->compatibilityClass, representation->compatibilityVersion))
        return false;
    // Each required feature may be met by either list. For example, a feature ("X", 2) passes if
    // either list holds X at version 2 or higher.
    for (const auto& feature : representation->requiredFeatures)
        if (!profileSatisfies(profiles, count, feature.first, feature.second) &&
            !profileSatisfies(extraProfiles, extraCount, feature.first, feature.second))
            return false;
    return true;
}

bool orvGetRepresentationIsSpectral(OrvRepresentationHandle representation) {
    if (!representation) {
        setLastError("orvGetRepresentationIsSpectral: null representation");
        return false;
    }
    // Reads the representation's spectral flag.
    return representation->has(format::kRepSpectral);
}

int orvGetRepresentationDescriptionText(OrvRepresentationHandle representation, wchar_t* buffer, int sizeBytes) {
    if (!representation) {
        setLastError("orvGetRepresentationDescriptionText: null representation");
        return 0;
    }
    return copyWideText(representation->description, buffer, sizeBytes, "orvGetRepresentationDescriptionText");
}

}  // namespace v1_9
}  // namespace decoding
}  // namespace orv
