// The representation listing of the decoder pool: only this plug-in lists representations,
// so the member lives in its module.
#include <materialdata/DecoderPool.h>
#include <materialdata/MaterialFileSearch.h>
#include <materialdata/TextConversion.h>

#include <OrvDecoding/OrvDecoding.h>

#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace orvdec = orv::decoding::v1_9;

class OpenFile {
public:
    explicit OpenFile(orvdec::OrvFileHandle handle) : handle_(handle) {}
    ~OpenFile() { orvdec::orvCloseFile(&handle_); }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    orvdec::OrvFileHandle get() const { return handle_; }

private:
    orvdec::OrvFileHandle handle_;
};

// The description text, or nothing when the library has none to give. An empty text is still a
// text: it keeps its place in the list, so list positions stay representation indices. One wide
// character more than announced keeps the text terminated whatever the library writes.
std::optional<std::wstring> descriptionText(orvdec::OrvRepresentationHandle representation) {
    const int bytes = orvdec::orvGetRepresentationDescriptionText(representation, nullptr, 0);
    if (bytes <= 0) return std::nullopt;
    const std::size_t characters = static_cast<std::size_t>(bytes) / sizeof(wchar_t);
    std::vector<wchar_t> buffer(characters + 1, L'\0');
    if (orvdec::orvGetRepresentationDescriptionText(representation, buffer.data(),
                                                    static_cast<int>(characters * sizeof(wchar_t))) == 0) {
        return std::nullopt;
    }
    return std::wstring(buffer.data());
}

} // namespace

std::vector<std::wstring> DecoderPool::getContainedRepresentations(const std::wstring& fileName, int materialIndex,
                                                                   int& bestIndex) {
    std::vector<std::wstring> descriptions;
    const std::wstring resolved = findMaterialFile(fileName, L"ORV_FILE_PATH");
    if (resolved.empty()) {
        setLastError("DecoderPool::getContainedRepresentations: Can't find '" + toAscii(fileName, '?')
                     + "'! Environment variable ORV_FILE_PATH set?");
        return descriptions;
    }
    try {
        const OpenFile file(orvdec::orvOpenFileW(resolved.c_str(), true, true));
        if (file.get() == nullptr) throw std::runtime_error("Cannot open Orv file");
        const orvdec::OrvMaterialHandle material = orvdec::orvGetMaterial(file.get(), materialIndex);
        if (material == nullptr) {
            // A missing material is never handed on to the library.
            bestIndex = -1;
            setLastError("DecoderPool::getContainedRepresentations: No material " + std::to_string(materialIndex)
                         + " in the file");
            return descriptions;
        }
        const int count = orvdec::orvGetNumberOfRepresentations(material);
        const orvdec::OrvRepresentationHandle best = orvdec::orvGetBestSDKSupportedRepresentation(material);
        bestIndex = -1;
        for (int i = 0; i < count; ++i) {
            const orvdec::OrvRepresentationHandle representation = orvdec::orvGetRepresentation(material, i);
            if (std::optional<std::wstring> text = descriptionText(representation)) {
                descriptions.push_back(std::move(*text));
            }
            if (representation != nullptr && representation == best) bestIndex = i;
        }
    } catch (const std::exception& e) {
        setLastError(std::string("DecoderPool::getContainedRepresentations: ") + e.what());
    }
    return descriptions;
}
