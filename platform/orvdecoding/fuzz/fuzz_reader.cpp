// libFuzzer target: any byte string, opened as a file in both reading modes,
// then walked through every query and decoder the callers use. Bad input must
// end in a null/false result, never a crash, a leak or a huge allocation.
#include "MemoryFile.h"

#include <OrvDecoding/OrvDecoding.h>

#include <cstdint>
#include <vector>

using namespace orv::decoding::v1_9;

namespace {

void walkDecoder(const TextureDecoder& d, int depth) {
    char buf[256];
    bool a = false, b = false;
    // Buffer sizes vary across queries (127, 255, 256), each within the 256-byte array.
    d.getRepresentationClass(buf, 127);
    d.getBrdfSpecularModelType(buf, 255);
    d.getBrdfSpecularModelVariant(buf, 255, &a, &b);
    d.getClearCoatTransmissionModelVariant(buf, 255);
    for (int i = 0; i < d.getNumProperties(); ++i) {
        float v[64];
        d.getPropertyName(i, buf, 256);
        // sizeof v is 256 bytes, and the property's own reported type is passed, so the type check
        // can pass and the copy is exercised.
        d.getProperty(i, v, sizeof v, d.getPropertyType(i));
    }
    for (int i = 0; i < d.getNumTextures(); ++i) {
        int w = 0, h = 0, z = 0, c = 0, bpc = 0;
        float wmm, hmm;
        d.getTextureName(i, buf, 255);
        d.getTextureSizeMM(i, &wmm, &hmm);
        // Textures whose size query fails are skipped, so the buffer is never sized from unset
        // values.
        if (!d.getTextureSize(i, 0, &w, &h, &z, &c, &bpc)) continue;
        // The product is taken in size_t so large extents do not overflow int.
        std::vector<float> data(std::size_t(w) * std::size_t(h) * std::size_t(z) * std::size_t(c));
        // 4 bytes per channel is the only size the header accepts (float32).
        d.getTextureData(i, 0, 4, data.data());
    }
    // Recursion stops at depth 3; layers found there are walked but not opened further.
    if (depth < 3)
        for (int l = 0; l < d.getNumLayers(); ++l)
            if (TextureDecoder* layer = d.createLayerDecoder(l, nullptr, nullptr)) {
                walkDecoder(*layer, depth + 1);
                // Each layer is destroyed before its parent, which the caller destroys afterwards.
                layer->destroy();
            }
}

void walkFile(OrvFileHandle f) {
    // Four wavelengths in nanometres for spectral decoders.
    static const float kBands[] = {400, 500, 600, 700};
    orvGetDefaultMaterial(f);
    for (int m = 0; m < orvGetNumberOfMaterials(f); ++m) {
        OrvMaterialHandle mat = orvGetMaterial(f, m);
        wchar_t name[64];
        // With (null, 0) this asks only for the needed size.
        orvGetMaterialDisplayName(mat, nullptr, 0);
        // sizeof name is in bytes, matching the header's byte-based wide-text sizes.
        orvGetMaterialDisplayName(mat, name, sizeof name);
        orvGetBestSDKSupportedRepresentation(mat);
        for (int r = 0; r < orvGetNumberOfRepresentations(mat); ++r) {
            OrvRepresentationHandle rep = orvGetRepresentation(mat, r);
            const VersionedCompatibilityProfile p[] = {{"OrvCarPaint2", 2}, {"OrvSvbrdfGGX", 3}};
            // The same list is passed as main profiles (both entries) and as extras (the first
            // one).
            orvCheckRepresentationCompatibility(rep, p, 2, p, 1);
            orvGetRepresentationDescriptionText(rep, name, sizeof name);
            // Spectral representations get the band decoder; the rest are decoded into the ACEScg
            // colour space.
            TextureDecoder* d = orvGetRepresentationIsSpectral(rep)
                                    ? TextureDecoder::createSpectral(rep, kBands, 4, 1, 0, nullptr, nullptr)
                                    : TextureDecoder::create(rep, "ACEScg,E", 1, 0, nullptr, nullptr);
            if (d) {
                walkDecoder(*d, 0);
                d->destroy();
            }
            if (CPUDecoder* cpu = CPUDecoder::create(rep, "sRGB,E", 1, nullptr, nullptr)) {
                // Both directions point above the horizon (positive z), and wo has unit length.
                const float wi[3] = {0.3f, 0.2f, 0.93f}, wo[3] = {0, 0.6f, 0.8f}, uv[2] = {0.5f, 0.25f}, u[2] = {0.4f, 0.9f};
                float v[3], dir[3];
                // Null lobes and footprint with flags 0, as the header requires for point
                // evaluation.
                cpu->eval(v, nullptr, wi, wo, uv, nullptr, 0);
                // The sampler copies the decoder's model, and here it is destroyed before the
                // decoder.
                if (Sampler* s = Sampler::create(rep, cpu, nullptr, nullptr)) {
                    s->sample(u, wo, uv, dir);
                    s->pdf(dir, wo, uv);
                    s->destroy();
                }
                cpu->destroy();
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::MemoryFile& file = fuzzing::inputFile();
    // If the input cannot be written, the input is skipped.
    if (!file.assign(data, size)) return 0;
    // Each input is opened twice, once reading texture data ahead and once deferring it.
    for (bool defer : {false, true}) {
        // Checksums are verified in both passes.
        OrvFileHandle f = orvOpenFileW(file.path().c_str(), defer, true);
        if (!f) continue;
        walkFile(f);
        // Also sets f to null.
        orvCloseFile(&f);
    }
    return 0;
}
