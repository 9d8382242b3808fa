// libFuzzer target of the material-data layer: any byte string, as a material file, goes
// through what the hosts do with one. The decoder pool lists and loads it under every
// material and representation selection the file offers; each decoded record gives its
// preview values, its absorption and scattering, every slot lookup at ordinary, far and
// non-finite positions, and the decoder objects it keeps; material records and texture
// channels load it as the plug-ins do. Bad input must end in a failed load, never a crash,
// a leak or a huge allocation, and whatever loads must keep the promises checked below.
#include "MemoryFile.h"

#include "materialdata/DecoderPool.h"
#include "materialdata/OrvData.h"
#include "materialdata/OrvTextureBase.h"

#include <OrvDecoding/OrvDecoding.h>
#include <vray/log.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace {

namespace orvdec = orv::decoding::v1_9;
using VUtils::simd::Color3f;
using VUtils::simd::Vector3f;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Surface positions in millimetres: inside, across the seams, far out, at the float limits
// and not finite (the lookups must wrap or neutralise all of them).
const float kPositions[][2] = {
    {0.0f, 0.0f}, {0.37f, 1.9f}, {-3.5f, 12.25f}, {1e7f, -1e7f}, {3e38f, -3e38f}, {kNaN, 0.0f}, {kInf, -kInf},
};

// Beyond this many materials or representations a file gives no new kind of selection.
constexpr int kSelectionsPerLevel = 2;

[[noreturn]] void broken(const char* promise) {
    std::fprintf(stderr, "fuzz: broken promise: %s\n", promise);
    std::abort();
}

void require(bool holds, const char* promise) {
    if (!holds) broken(promise);
}

// Discards what the load paths log; formatting every line still runs.
class DiscardingLogSink final : public VUtils::FormattingLogSink {
protected:
    void write(VUtils::LogLevel, const std::string&) override {}
};

struct Selection {
    int materialIndex;
    int representationIndex;
};

// The selections a host can make: the defaults, the first few materials with their best and
// first few representations, and one index past the end of each list.
std::vector<Selection> selectionsOf(const std::wstring& path) {
    std::vector<Selection> out{{-1, -1}};
    orvdec::OrvFileHandle file = orvdec::orvOpenFileW(path.c_str(), true, true);
    if (file == nullptr) return out;
    const int materials = orvdec::orvGetNumberOfMaterials(file);
    for (int m = 0; m < materials && m < kSelectionsPerLevel; ++m) {
        const int representations = orvdec::orvGetNumberOfRepresentations(orvdec::orvGetMaterial(file, m));
        out.push_back({m, -1});
        for (int r = 0; r < representations && r < kSelectionsPerLevel; ++r) out.push_back({m, r});
        out.push_back({m, representations});
    }
    out.push_back({materials, -1});
    orvdec::orvCloseFile(&file);
    return out;
}

// A colour space per input, so that the conversions of every canonical space get exercised.
std::string colorSpaceFor(std::size_t inputSize) {
    std::size_t count = 0;
    const char* const* names = canonicalColorSpaceNames(count);
    return count == 0 ? std::string() : std::string(names[inputSize % count]);
}

bool allFinite(const float* values, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (!std::isfinite(values[i])) return false;
    }
    return true;
}

void checkPreview(DecodedMaterial& material) {
    material.computePreviewValues();
    require(material.previewComputed.load(), "preview values are computed");
    require(allFinite(material.previewDiffuse.data(), 3) && allFinite(material.previewSpecular.data(), 3),
            "preview colours are finite");
    require(std::isfinite(material.previewRoughness) && std::isfinite(material.previewTransparency),
            "preview roughness and transparency are finite");
}

void checkSigma(const DecodedMaterial& material) {
    std::vector<float> sigmaA, sigmaS;
    for (const auto& p : kPositions) {
        material.sampleSigma(p[0], p[1], sigmaA, sigmaS);
        require(sigmaA.size() == sigmaS.size(), "sampleSigma gives coefficient vectors of equal length");
    }
}

// The decoder objects a record keeps, by kind (the pool asked for a car-paint sampler).
void checkDecoderObjects(const DecodedMaterial& material, bool keepCpuDecoder) {
    switch (material.representationType) {
    case RepresentationType::Volumetric:
        require(material.cpuDecoder == nullptr && material.sampler == nullptr, "a medium keeps no decoder");
        break;
    case RepresentationType::CarPaint:
        require(material.cpuDecoder != nullptr && material.sampler != nullptr,
                "car paint keeps its decoder and sampler");
        break;
    case RepresentationType::SvbrdfWard:
    case RepresentationType::SvbrdfGGX:
    case RepresentationType::EPSvbrdfGGX:
        require((material.cpuDecoder != nullptr) == keepCpuDecoder, "an SVBRDF keeps its decoder only when asked");
        break;
    case RepresentationType::None:
        broken("a decoded record has a kind");
    }
    if (material.isSpectral) {
        require(material.spectralToRgb.rows() == kSpectralBandCount && material.spectralToRgb.cols() == 3,
                "spectral records carry a band matrix of one row per band");
    }
    if (material.cpuDecoder != nullptr) {
        const float light[3] = {0.3f, 0.2f, 0.93f}, view[3] = {0.0f, 0.6f, 0.8f}, u[2] = {0.4f, 0.9f};
        for (const auto& p : kPositions) {
            float value[3];
            material.cpuDecoder->eval(value, nullptr, light, view, p, nullptr, 0);
            if (material.sampler != nullptr) {
                float direction[3];
                material.sampler->sample(u, view, p, direction);
                material.sampler->pdf(direction, view, p);
            }
        }
    }
}

// Values well inside the float range: no lookup, at any position, may turn them into NaN or
// infinity (band matrices and filter weights stay far from overflowing them).
bool holdsOrdinaryValues(const qv::Image<float>& image) {
    constexpr float kOrdinary = 1e30f;
    const float* values = image.data();
    for (std::uint64_t i = 0; i < image.valueCount(); ++i) {
        if (!(std::fabs(values[i]) <= kOrdinary)) return false;
    }
    return true;
}

// Every lookup of the material record on every slot, plus the slot table's edges.
void lookUpEverySlot(const OrvData& record) {
    require(record.slot(static_cast<TextureSlotId>(-1)) == nullptr, "no slot below the table");
    require(record.slot(static_cast<TextureSlotId>(kTextureSlotCount)) == nullptr, "no slot past the table");
    std::vector<float> all;
    for (int id = 0; id < kTextureSlotCount; ++id) {
        const TextureSlot* slot = record.slot(static_cast<TextureSlotId>(id));
        require(slot != nullptr, "a loaded record has every slot");
        const bool ordinary = slot->hasData() && holdsOrdinaryValues(*slot->image);
        for (const auto& p : kPositions) {
            float scalar = 0.0f;
            Vector3f vector;
            Color3f color;
            float channels[8];
            std::uint32_t bits = 0;
            const bool has = slot->hasData();
            require(record.sampleScalar(*slot, p[0], p[1], scalar) == has, "sampleScalar answers for data");
            require(record.sampleVector3(*slot, p[0], p[1], vector) == has, "sampleVector3 answers for data");
            require(record.sampleColor(*slot, p[0], p[1], color) == has, "sampleColor answers for data");
            require(record.sampleChannels(*slot, p[0], p[1], channels, 8) == has, "sampleChannels answers for data");
            require(record.sampleNearest(*slot, p[0], p[1], bits) == has, "sampleNearest answers for data");
            require(slot->sampleAll(p[0], p[1], all) == has, "sampleAll answers for data");
            if (has) require(all.size() == slot->image->channels(), "sampleAll gives one value per channel");
            if (has && ordinary) {
                const float rgb[3] = {color.r, color.g, color.b};
                const float xyz[3] = {vector.x, vector.y, vector.z};
                require(std::isfinite(scalar) && allFinite(xyz, 3) && allFinite(rgb, 3) && allFinite(channels, 8)
                            && allFinite(all.data(), all.size()),
                        "lookups of ordinary values are finite at every position");
            }
            const Vector3f uvw = record.transformUVW(Vector3f(p[0], p[1], 0.0f));
            record.sampleColor(*slot, uvw.x, uvw.y, color);
        }
    }
}

void checkPool(const MaterialKey& key, const std::wstring& path, bool keepCpuDecoder) {
    DecoderPool pool;
    DecodedMaterial* entry = pool.load(key, keepCpuDecoder, {RepresentationType::CarPaint});
    if (entry == nullptr) {
        require(!pool.lastError().empty(), "a failed load says why");
        require(pool.entryCount() == 0, "a failed load keeps no record");
        return;
    }
    require(entry->key.path == path, "the record holds the resolved path");
    require(pool.load(key, !keepCpuDecoder, {}) == entry, "a second load shares the record");
    require(entry->refCount == 2, "a shared record counts both holders");
    checkDecoderObjects(*entry, keepCpuDecoder);
    checkSigma(*entry);
    checkPreview(*entry);
    pool.release(entry, false);
    // Left cached at count 0: the pool's destructor must destroy it.
    pool.release(entry, true);
    require(pool.entryCount() == 1, "a cached record stays in the pool");
}

void checkRecords(const MaterialKey& key, VUtils::LogSink& log) {
    {
        OrvData record;
        record.key = key;
        record.uvUnitSize = 2.5f;
        record.rotationDeg = 30.0f;
        record.updateUVTransform();
        if (record.load(&log)) {
            require(record.material != nullptr && record.textures == &record.material->textures,
                    "a loaded record borrows its entry's textures");
            lookUpEverySlot(record);
            require(record.load(&log), "loading the same key again succeeds");
        } else {
            require(record.material == nullptr, "a failed load leaves the record unloaded");
        }
        record.unload(&log);
    }
    OrvTextureBase map;
    map.key = key;
    std::vector<float> all;
    for (std::int32_t channel = -1; channel <= kTextureChannelCount; ++channel) {
        map.textureId = channel;
        require(map.load(nullptr), "a texture map always loads");
        const qv::Image<float>* copy = map.texture.image;
        if (copy == nullptr) {
            require(map.channelMin.empty() && map.channelMax.empty(), "no copy, no channel ranges");
            continue;
        }
        require(map.channelMin.size() == copy->channels() && map.channelMax.size() == copy->channels(),
                "one range per channel of the copy");
        if (map.isSpectral && isColorChannel(channel)) {
            require(copy->channels() == 3, "spectral colour channels are copied as RGB");
        }
        for (const auto& p : kPositions) map.texture.sampleAll(p[0], p[1], all);
    }
    map.unload(nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Only the input itself is looked at, never a file found along a search path.
    ::unsetenv("ORV_FILE_PATH");
    fuzzing::inputFile();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::MemoryFile& file = fuzzing::inputFile();
    if (!file.assign(data, size)) return 0;
    const orvdec::OrvCounters before = orvdec::orvGetCounters();
    DiscardingLogSink log;

    DecoderPool::instance().getContainedMaterials(file.path());
    bool keepCpuDecoder = false;
    for (const Selection& s : selectionsOf(file.path())) {
        MaterialKey key;
        key.path = file.path();
        key.materialIndex = s.materialIndex;
        key.representationIndex = s.representationIndex;
        key.setColorSpace(colorSpaceFor(size));
        // Records and lookups first: they must see odd texture data too, also when it spoils
        // a preview value.
        if (s.materialIndex < 0) checkRecords(key, log);
        checkPool(key, file.path(), keepCpuDecoder);
        keepCpuDecoder = !keepCpuDecoder;
    }
    require(DecoderPool::instance().entryCount() == 0, "records given back leave the module's pool empty");

    const orvdec::OrvCounters after = orvdec::orvGetCounters();
    require(after.filesOpened - before.filesOpened == after.filesClosed - before.filesClosed, "every file is closed");
    require(after.textureDecodersCreated - before.textureDecodersCreated
                == after.textureDecodersDestroyed - before.textureDecodersDestroyed,
            "every texture decoder is destroyed");
    require(after.cpuDecodersCreated - before.cpuDecodersCreated
                == after.cpuDecodersDestroyed - before.cpuDecodersDestroyed,
            "every CPU decoder is destroyed");
    require(after.samplersCreated - before.samplersCreated == after.samplersDestroyed - before.samplersDestroyed,
            "every sampler is destroyed");
    require(after.decodersDestroyedBeforeTheirLayers == before.decodersDestroyedBeforeTheirLayers,
            "no texture decoder goes before its layers");
    return 0;
}
