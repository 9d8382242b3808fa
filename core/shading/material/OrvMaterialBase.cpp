/*
 * Turns a decoded material record into the shading state its BSDFs read, with every change made
 * under the recursive mutex. load first runs the record's own load, then picks the clear-coat
 * transmission model, decides opacity, builds the diffuse, specular and sheen models for the
 * representation type, and caches the model facts. It then settles one texture lookup per slot,
 * finds whether the read slots share one texel grid, and stores the smallest finite Height sample.
 * A std::exception from any of these steps unloads the material and is logged, so a failed load
 * leaves the unloaded defaults. The destructor and unload release the same state.
 */
#include "material/OrvMaterialBase.h"

#include <cmath>
#include <exception>
#include <stdexcept>
#include <string>

#include <materialdata/TextConversion.h>

#include "brdf/CarPaint.h"
#include "bsdf/ShadingFrame.h"
#include "transmission/CCTransmissionModel.h"

namespace {

using VUtils::simd::Color3f;
using VUtils::simd::Vector3f;

// Counts the floats in the image, every channel of every texel; for example 4×4×1×3 gives 48, and
// callers read exactly that many from data().
std::size_t sampleCount(const TextureSlot& slot) {
    const qv::ImageSize size = slot.image->size();
    return static_cast<std::size_t>(size.width * size.height * size.depth * size.channels);
}

// Exact comparison on purpose: 0.999 lets light through, and so does a NaN sample.
bool everySampleIsOne(const TextureSlot& slot) {
    // A slot without data counts as all ones, so a material with no Alpha or TransmissionColor
    // stays opaque.
    if (!slot.hasData()) {
        return true;
    }
    const float* samples = slot.image->data();
    const std::size_t count = sampleCount(slot);
    for (std::size_t i = 0; i < count; ++i) {
        if (!(samples[i] == 1.0f)) {
            return false;
        }
    }
    return true;
}

// Opaque only when both slots are 1 everywhere or absent and the material is not volumetric.
bool isOpaque(const TextureSet& textures, RepresentationType type) {
    return everySampleIsOne(textures[Alpha]) && everySampleIsOne(textures[TransmissionColor])
        && type != RepresentationType::Volumetric;
}

// Non-finite samples are no heights: one NaN texel must not turn the whole displacement into NaN.
float smallestHeight(const TextureSlot& slot) {
    if (!slot.hasData()) {
        return 0.0f;
    }
    const float* samples = slot.image->data();
    const std::size_t count = sampleCount(slot);
    // found marks the first finite sample; if no sample is finite the result stays 0. For example
    // {NaN, 0.3, -0.2} gives -0.2.
    bool found = false;
    float smallest = 0.0f;
    for (std::size_t i = 0; i < count; ++i) {
        const float sample = samples[i];
        if (!std::isfinite(sample)) {
            continue;
        }
        if (!found || sample < smallest) {
            smallest = sample;
            found = true;
        }
    }
    return smallest;
}

// One channel means a single roughness; buildModels passes this on as its isotropic flag.
bool hasOneChannelLobe(const TextureSet& textures) {
    const TextureSlot& lobe = textures[SpecularLobe];
    return lobe.hasData() && lobe.image->channels() == 1;
}

std::string unsupportedVariantText(const DecodedMaterial& loaded) {
    return "Fresnel variant [" + std::to_string(static_cast<int>(loaded.fresnelVariant)) + "] and specular variant ["
         + std::to_string(static_cast<int>(loaded.specularVariant)) + "] in combination with class ["
         + std::to_string(static_cast<int>(loaded.representationType)) + "] not supported by this PlugIn";
}

}  // namespace

OrvMaterialBase::OrvMaterialBase() { updateUVTransform(); }

void OrvMaterialBase::updateUVTransform() {
    OrvData::updateUVTransform();
    // A null pointer tells the frames to skip turning altogether.
    frameRotation = VUtils::isIdentityRotation(uvRotation) ? nullptr : uvRotation;
}

OrvMaterialBase::~OrvMaterialBase() {
    // Pools go first, then the coat model and the BRDF models.
    std::lock_guard<std::recursive_mutex> lock(mutex);
    freeBSDFPools();
    coatTransmission.reset();
    dropBRDFModels();
}

void OrvMaterialBase::dropBRDFModels() {
    sheenModel.reset();
    specularModel.reset();
    diffuseModel.reset();
}

bool OrvMaterialBase::load(VUtils::LogSink* log) {
    // Recursive, because the catch below calls unload, which locks the same mutex again on this
    // thread.
    std::lock_guard<std::recursive_mutex> lock(mutex);
    try {
        if (!OrvData::load(log)) {
            return false;
        }
        const DecodedMaterial& loaded = *material;

        // Cleared before choosing, so a reload never keeps the previous file's coat; it stays null
        // when the class is None or no factory is set.
        coatTransmission.reset();
        coatIor = loaded.ior;
        coatTransmissionKind = loaded.coatTransmissionKind;
        const CoatTransmissionModelClass coatClass =
            selectCoatTransmissionModel(loaded.coatTransmissionKind, loaded.coatNonRefractive);
        const CoatTransmissionFactory makeCoat = coatTransmissionFactory();
        if (coatClass != CoatTransmissionModelClass::None && makeCoat != nullptr) {
            coatTransmission = makeCoat(coatClass);
        }

        opaque = isOpaque(*textures, loaded.representationType);
        representationType = loaded.representationType;
        // buildModels assigns only the models its type needs (Ward no sheen, car paint only
        // specular), so without this drop a reload from GGX with sheen to Ward would keep the old
        // sheen model.
        dropBRDFModels();
        buildModels(loaded, log);
        // Built only after buildModels, from the raw model pointers; any of them may be null.
        modelFacts = VUtils::SvbrdfModelFacts::of(diffuseModel.get(), sheenModel.get(), specularModel.get(),
                                                   coatTransmission.get());
        oneChannelLobe = hasOneChannelLobe(*textures);
        settleLookups();
        heightOffset = smallestHeight((*textures)[Height]);

        if (log != nullptr) {
            log->info("[Orv] Loaded material '%s', representation type %d", toUtf8(loaded.displayName).c_str(),
                      static_cast<int>(loaded.representationType));
        }
        return true;
    } catch (const std::exception& e) {
        unload(log);
        if (log != nullptr) {
            log->error("[Orv] %s", e.what());
        }
        return false;
    }
}

void OrvMaterialBase::buildModels(const DecodedMaterial& loaded, VUtils::LogSink* log) {
    const bool isotropic = hasOneChannelLobe(*textures);
    const int fresnel = static_cast<int>(loaded.fresnelVariant);
    const int specular = static_cast<int>(loaded.specularVariant);
    const int compensation = static_cast<int>(loaded.energyCompensationVariant);
    switch (loaded.representationType) {
        case RepresentationType::SvbrdfWard:
            diffuseModel = makeDiffuseModel();
            specularModel = makeWardModel(isotropic, fresnel, specular, log);
            break;
        case RepresentationType::SvbrdfGGX:
            diffuseModel = makeDiffuseModel();
            specularModel = makeGGXModel(isotropic, fresnel, specular, log);
            if (loaded.hasSheen) {
                sheenModel = makeSheenModel(true);
            }
            break;
        case RepresentationType::EPSvbrdfGGX:
            // Only this type passes the energy-compensation variant on.
            diffuseModel = makeEPGGXDiffuseModel(isotropic, fresnel, specular, compensation, log);
            specularModel = makeEPGGXSpecularModel(isotropic, fresnel, specular, compensation, log);
            if (loaded.hasSheen) {
                sheenModel = makeSheenModel(true);
            }
            break;
        case RepresentationType::CarPaint:
            specularModel = std::make_shared<
                plugins::common::brdf::OrvDecoderBRDFT<Vector3f, Color3f, float>>(cpuDecoder, sampler, spectralToRgb);
            // Returns before the check below, since car paint has no diffuse model.
            return;
        case RepresentationType::Volumetric:
            // Builds no BRDF model at all.
            opaque = false;
            return;
        default:
            throw std::runtime_error("Orv file not supported by this PlugIn");
    }
    // A factory answers null for a variant combination it cannot build; the message names the
    // three integers.
    if (!diffuseModel || !specularModel) {
        throw std::runtime_error(unsupportedVariantText(loaded));
    }
}

void OrvMaterialBase::settleLookups() {
    // The volume's coefficients and the heights are read elsewhere, never by a shading point's
    // lookups: whether they are uniform and their grids do not matter here.
    constexpr std::uint32_t kReadElsewhere = (1u << SigmaA) | (1u << SigmaS) | (1u << Height);
    presentSlots = 0;
    for (int id = 0; id < kTextureSlotCount; ++id) {
        const TextureSlot& slot = (*textures)[static_cast<TextureSlotId>(id)];
        const bool readHere = !(kReadElsewhere & (1u << id));
        // Slots read at shading points go through settled, the three read elsewhere only through
        // of.
        const TextureLookup t = readHere ? TextureLookup::settled(slot) : TextureLookup::of(slot);
        slotLookups[std::size_t(id)] = t;
        if (t.present()) presentSlots |= 1u << static_cast<unsigned>(id);
    }
    // One set of taps pays where at least two slots share it; a uniform slot reads no texels.
    sharedGrid = false;
    grid = TextureLookup();
    int readSlots = 0;
    for (int id = 0; id < kTextureSlotCount; ++id) {
        const TextureLookup& t = slotLookups[std::size_t(id)];
        // Skips absent slots, the slots read elsewhere and uniform slots.
        if (!(presentSlots & ~kReadElsewhere & (1u << id)) || t.uniform) continue;
        // The first slot read becomes the reference grid that every later slot is compared with.
        if (readSlots++ == 0) {
            grid = t;
            sharedGrid = true;
        }
        sharedGrid = sharedGrid && t.sameGrid(grid);
    }
    // For example, SpecularLobe alone gives false; SpecularLobe and Alpha on one grid give true;
    // on different grids, false.
    sharedGrid = sharedGrid && readSlots >= 2;
}

void OrvMaterialBase::unload(VUtils::LogSink* log) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    OrvData::unload(log);
    slotLookups = {};
    presentSlots = 0;
    sharedGrid = false;
    grid = TextureLookup();
    dropBRDFModels();
    modelFacts = VUtils::SvbrdfModelFacts();
    // Nothing reads the coat model while unloaded; letting it go leaves nothing of a failed load behind.
    coatTransmission.reset();
    coatIor = 1.0f;
    coatTransmissionKind = CoatTransmissionKind::Dirac;
    representationType = RepresentationType::None;
}
