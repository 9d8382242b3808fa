// orv-dump FILE: prints the structure of an Orv file through the public API.
// Exit 1 with "error: <reason>" when the file cannot be read.
#include <OrvDecoding/OrvDecoding.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace orv::decoding::v1_9;

namespace {

// Decodes UTF-8 by hand. The lead byte's high bits give the sequence length: 0xxxxxxx is 1 byte,
// 110xxxxx is 2, 1110xxxx is 3 and 11110xxx is 4. A lead byte matching none of these, or a
// sequence that would run past the end, becomes U+FFFD and advances only one byte, so decoding
// resumes at the next byte.
std::wstring utf8ToWide(const std::string& s) {
    std::wstring out;
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + std::size_t(n) > s.size()) {
            out += wchar_t(0xFFFD);
            ++i;
            continue;
        }
        // 0x7F >> n keeps the lead byte's payload bits. Then each following byte adds its low six
        // bits. For "é" = C3 A9: n = 2, cp = 0xC3 & 0x1F = 0x03, then (0x03 << 6) | 0x29 = 0xE9.
        std::uint32_t cp = n == 1 ? c : c & (0x7Fu >> n);
        for (int k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + std::size_t(k)]) & 0x3Fu);
        out += wchar_t(cp);
        i += std::size_t(n);
    }
    return out;
}

// Keeps one output byte per wide character: printable ASCII 32..126 passes through, and every
// other code point prints as '?'.
std::string narrow(const std::wstring& w) {
    std::string s;
    for (wchar_t c : w) s += (c >= 32 && c < 127) ? char(c) : '?';
    return s;
}

// Two-call size protocol: a null buffer asks for the text size in bytes. The buffer gets one extra
// zeroed wchar_t, so the text is terminated even if the getter writes none. For example, 10 bytes
// with a 4-byte wchar_t gives 2 + 1 = 3 elements. A non-positive answer from either call yields an
// empty string.
template <class F>
std::string wideText(F&& get) {
    const int bytes = get(nullptr, 0);
    if (bytes <= 0) return "";
    std::vector<wchar_t> buf(std::size_t(bytes) / sizeof(wchar_t) + 1, L'\0');
    if (get(buf.data(), bytes) <= 0) return "";
    return narrow(buf.data());
}

// The 256-byte buffer starts zeroed. A false return from the getter prints "-" in place of the
// value.
template <class F>
std::string query(F&& f) {
    char buf[256] = {};
    return f(buf, int(sizeof buf)) ? std::string(buf) : std::string("-");
}

// Prints one decoder's model summary, then its properties, then its textures, and then recurses
// into each layer with two more spaces of indent.
void dumpNode(const TextureDecoder& d, int indent) {
    const std::string pad(std::size_t(indent), ' ');
    std::printf("%sclass: %s\n", pad.c_str(), query([&](char* b, int s) { return d.getRepresentationClass(b, s); }).c_str());
    bool hasSpecVariant = false, hasFresnel = false;
    // Queried before the printf and not inside its arguments. Argument evaluation order is
    // unspecified, so hasFresnel could otherwise be read before this call sets it.
    const std::string variant = query([&](char* b, int s) { return d.getBrdfSpecularModelVariant(b, s, &hasSpecVariant, &hasFresnel); });
    std::printf("%sspecular: %s variant: %s fresnel: %s%s\n", pad.c_str(),
                query([&](char* b, int s) { return d.getBrdfSpecularModelType(b, s); }).c_str(), variant.c_str(),
                query([&](char* b, int s) { return d.getBrdfSpecularFresnelVariant(b, s); }).c_str(),
                hasFresnel ? "" : " (none declared)");
    std::printf("%ssheen: %s %s  energy compensation: %s\n", pad.c_str(), d.hasSheen() ? "yes" : "no",
                query([&](char* b, int s) { return d.getBrdfSheenModelType(b, s); }).c_str(),
                query([&](char* b, int s) { return d.getBrdfEnergyCompensationVariant(b, s); }).c_str());
    std::printf("%stransmission: %s %s  clear coat: %s %s %s\n", pad.c_str(), d.hasTransmissionModel() ? "yes" : "no",
                query([&](char* b, int s) { return d.getTransmissionModelType(b, s); }).c_str(),
                d.hasClearCoat() ? "yes" : "no",
                query([&](char* b, int s) { return d.getClearCoatTransmissionModelType(b, s); }).c_str(),
                query([&](char* b, int s) { return d.getClearCoatTransmissionModelVariant(b, s); }).c_str());
    // The property's declared type picks the destination and the byte count passed to getProperty:
    // 4 for float or int32, 12 for three floats, 1 for bool, 256 for a string. Other types print
    // only their number.
    for (int i = 0; i < d.getNumProperties(); ++i) {
        const std::string name = query([&](char* b, int s) { return d.getPropertyName(i, b, s); });
        const int type = d.getPropertyType(i);
        std::printf("%sproperty %s = ", pad.c_str(), name.c_str());
        if (type == ORV_PROPERTY_FLOAT) {
            float v = 0;
            // The return value is not checked, so a failed read prints the zero the variable
            // started with.
            d.getProperty(i, &v, 4, type);
            std::printf("%g\n", double(v));
        } else if (type == ORV_PROPERTY_FLOAT3) {
            float v[3] = {};
            d.getProperty(i, v, 12, type);
            std::printf("(%g, %g, %g)\n", double(v[0]), double(v[1]), double(v[2]));
        } else if (type == ORV_PROPERTY_INT32) {
            std::int32_t v = 0;
            d.getProperty(i, &v, 4, type);
            std::printf("%d\n", int(v));
        } else if (type == ORV_PROPERTY_BOOL) {
            std::uint8_t v = 0;
            d.getProperty(i, &v, 1, type);
            std::printf("%s\n", v ? "true" : "false");
        } else if (type == ORV_PROPERTY_STRING) {
            char v[256] = {};
            // The string is printed only when getProperty reports success, otherwise "?".
            std::printf("\"%s\"\n", d.getProperty(i, v, int(sizeof v), type) ? v : "?");
        } else {
            std::printf("(type %d)\n", type);
        }
    }
    for (int i = 0; i < d.getNumTextures(); ++i) {
        // Zero-initialised, so a size query that fills nothing prints zeros.
        int w = 0, h = 0, depth = 0, c = 0, bpc = 0;
        float wmm = 0, hmm = 0;
        d.getTextureSize(i, 0, &w, &h, &depth, &c, &bpc);
        d.getTextureSizeMM(i, &wmm, &hmm);
        std::printf("%stexture %s: %d x %d x %d, %d channels, %g x %g mm\n", pad.c_str(),
                    query([&](char* b, int s) { return d.getTextureName(i, b, s); }).c_str(), w, h, depth, c,
                    double(wmm), double(hmm));
    }
    for (int l = 0; l < d.getNumLayers(); ++l) {
        std::printf("%slayer %d:\n", pad.c_str(), l);
        // Each layer gets its own decoder, destroyed once its subtree is printed. If a layer
        // cannot be decoded, the library's last error is printed inline and the loop goes on,
        // without changing the exit status.
        TextureDecoder* layer = d.createLayerDecoder(l, nullptr, nullptr);
        if (!layer) {
            std::printf("%s  (cannot decode: %s)\n", pad.c_str(), orvGetLastErrorText());
            continue;
        }
        dumpNode(*layer, indent + 2);
        layer->destroy();
    }
}

}  // namespace

// Exit codes: 2 for a wrong argument count, 1 when the file cannot be opened or any
// representation's decoder cannot be created, otherwise 0. Every material and representation is
// still listed after such a failure.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: orv-dump FILE\n");
        return 2;
    }
    // Listing mode: keep texture data on disk, but check every blob we touch.
    OrvFileHandle file = orvOpenFileW(utf8ToWide(argv[1]).c_str(), true, true);
    // On failure the library's last error text is the only diagnostic.
    if (!file) {
        std::fprintf(stderr, "error: %s\n", orvGetLastErrorText());
        return 1;
    }
    int status = 0;
    const int materials = orvGetNumberOfMaterials(file);
    // Handles are compared by identity to tag the default material and the best-supported
    // representation.
    const OrvMaterialHandle def = orvGetDefaultMaterial(file);
    std::printf("file: %s\nmaterials: %d\n", argv[1], materials);
    for (int m = 0; m < materials; ++m) {
        const OrvMaterialHandle mat = orvGetMaterial(file, m);
        std::printf("material %d: \"%s\"%s\n", m,
                    wideText([&](wchar_t* b, int s) { return orvGetMaterialDisplayName(mat, b, s); }).c_str(),
                    mat == def ? " (default)" : "");
        const OrvRepresentationHandle best = orvGetBestSDKSupportedRepresentation(mat);
        for (int r = 0; r < orvGetNumberOfRepresentations(mat); ++r) {
            const OrvRepresentationHandle rep = orvGetRepresentation(mat, r);
            std::printf("  representation %d: \"%s\"%s%s\n", r,
                        wideText([&](wchar_t* b, int s) { return orvGetRepresentationDescriptionText(rep, b, s); }).c_str(),
                        rep == best ? " (best supported)" : "", orvGetRepresentationIsSpectral(rep) ? " (spectral)" : "");
            // Spectral representations are decoded at seven wavelengths, 50 apart from 400 to 700.
            // All other representations go through the plain create call.
            static const float kWavelengths[] = {400, 450, 500, 550, 600, 650, 700};
            TextureDecoder* d = orvGetRepresentationIsSpectral(rep)
                                    ? TextureDecoder::createSpectral(rep, kWavelengths, 7, 1, 0, nullptr, nullptr)
                                    : TextureDecoder::create(rep, "sRGB,E", 1, 0, nullptr, nullptr);
            // A failed decoder sets the exit status to 1 but does not stop the listing of the
            // remaining representations.
            if (!d) {
                std::fprintf(stderr, "error: %s\n", orvGetLastErrorText());
                status = 1;
                continue;
            }
            dumpNode(*d, 4);
            d->destroy();
        }
    }
    // Takes the handle's address, not the handle.
    orvCloseFile(&file);
    return status;
}
