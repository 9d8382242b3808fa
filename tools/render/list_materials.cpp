// orv-list-materials FILE: one line per material of an Orv file,
// "<index><TAB><display name><TAB><diffuse|->": the last column says whether the representation
// the plug-ins choose by default has a diffuse colour texture ("-": none, so a patch showing
// that channel is black). Exit 1 with "error: <the decoding library's reason>" when the file
// cannot be read.
#include <OrvDecoding/OrvDecoding.h>
#include <materialdata/TextureSet.h>

#include <boost/algorithm/string/predicate.hpp>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

using namespace orv::decoding::v1_9;

namespace {

std::wstring widen(const std::string& s) {
    std::wstring out;
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + size_t(n) > s.size()) {
            out += wchar_t(0xFFFD);
            ++i;
            continue;
        }
        std::uint32_t cp = n == 1 ? c : c & (0x7Fu >> n);
        for (int k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + size_t(k)]) & 0x3Fu);
        out += wchar_t(cp);
        i += size_t(n);
    }
    return out;
}

// Printable ASCII of a display name; anything else becomes '?' (names only label images).
std::string displayName(OrvMaterialHandle m) {
    const int bytes = orvGetMaterialDisplayName(m, nullptr, 0);
    if (bytes <= 0) return "";
    std::vector<wchar_t> buf(size_t(bytes) / sizeof(wchar_t) + 1, L'\0');
    if (orvGetMaterialDisplayName(m, buf.data(), bytes) <= 0) return "";
    std::string s;
    for (const wchar_t* p = buf.data(); *p; ++p) s += (*p >= 32 && *p < 127 && *p != '\t') ? char(*p) : '?';
    return s;
}

std::string text(const std::function<bool(char*, int)>& fetch) {
    char buffer[256] = {};
    return fetch(buffer, int(sizeof buffer)) ? std::string(buffer) : std::string();
}

// Whether a decoder or one of its layers has the texture that fills the diffuse colour slot,
// matched by name as the material data layer matches it. No texture data is read.
bool hasDiffuseColorTexture(const TextureDecoder& decoder) {
    bool classKnown = false;
    const std::string kind = text([&](char* b, int n) { return classKnown = decoder.getRepresentationClass(b, n); });
    if (!classKnown) return false;
    if (const char* source = sourceTextureName(DiffuseColor, kind)) {
        for (int i = 0; i < decoder.getNumTextures(); ++i)
            if (boost::algorithm::iequals(text([&](char* b, int n) { return decoder.getTextureName(i, b, n); }), source))
                return true;
    }
    const int layers = decoder.getNumLayers();
    for (int layer = 0; layers > 1 && layer < layers; ++layer) {
        TextureDecoder* layerDecoder = decoder.createLayerDecoder(layer, nullptr, nullptr);
        if (!layerDecoder) continue;
        const bool found = hasDiffuseColorTexture(*layerDecoder);
        layerDecoder->destroy();
        if (found) return true;
    }
    return false;
}

// The same for the representation the plug-ins choose by default.
bool hasDiffuseColorTexture(OrvMaterialHandle material) {
    TextureDecoder* decoder = TextureDecoder::create(orvGetBestSDKSupportedRepresentation(material), "sRGB,E", 1, 0,
                                                     nullptr, nullptr);
    if (!decoder) return false;
    const bool found = hasDiffuseColorTexture(*decoder);
    decoder->destroy();
    return found;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: orv-list-materials FILE\n");
        return 2;
    }
    OrvFileHandle file = orvOpenFileW(widen(argv[1]).c_str(), true, true);
    if (!file) {
        std::fprintf(stderr, "error: %s: %s\n", argv[1], orvGetLastErrorText());
        return 1;
    }
    const int count = orvGetNumberOfMaterials(file);
    if (count <= 0) {
        std::fprintf(stderr, "error: %s: the file holds no material\n", argv[1]);
        orvCloseFile(&file);
        return 1;
    }
    for (int i = 0; i < count; ++i) {
        const OrvMaterialHandle material = orvGetMaterial(file, i);
        std::printf("%d\t%s\t%s\n", i, displayName(material).c_str(), hasDiffuseColorTexture(material) ? "diffuse" : "-");
    }
    orvCloseFile(&file);
    return 0;
}
