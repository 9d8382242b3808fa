/*
 * Feeds the viewport preview fragment for one material node. The constructor registers the
 * fragment once. refreshFromNode reads the node's plugs, decodes the selection through DecoderPool
 * only when the MaterialKey changes, builds an 8-bit RGBA texture in previewTexture_ and uploads
 * it. applyShaderParameters then binds that texture, a sampler, the transparency and the UV scale
 * to the fragment's inputs. The destructor gives back the sampler state and the uploaded texture.
 */
#include "OrvMtlShaderOverride.h"

#include "ConsoleOutput.h"
#include "PluginIds.h"
#include "PreviewFragment.h"
#include "PreviewTexture.h"

#include <materialdata/DecoderPool.h>

#include <maya/MFloatVector.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MPlug.h>
#include <maya/MViewport2Renderer.h>

#include <exception>
#include <stdexcept>

namespace {

// Handed to every pool load, as the node does with its own copy.
const std::vector<RepresentationType> kTypesKeepingSampler{RepresentationType::CarPaint};

const MString& fragmentNameText() {
    static const MString name(orvmaya::kPreviewFragmentName);  // thread-safe one-time initialisation
    return name;
}

// texScale divides by the physical size; a file that states none (or a negative one) is
// shown at one millimetre rather than at an infinite scale.
float usableSizeMm(float size) { return size > 0.0f ? size : 1.0f; }

// Fills a name only while it is still empty, so the lookup runs once per shader until
// shadeFragmentName clears it. An unknown parameter leaves the name empty, and that input is then
// not set.
void resolve(const MHWRender::MAttributeParameterMappingList& mappings, const char* parameter, MString& resolved) {
    if (resolved.length() != 0) return;
    if (const MHWRender::MAttributeParameterMapping* m = mappings.findByParameterName(parameter)) {
        resolved = m->resolvedParameterName();
    }
}

} // namespace

MHWRender::MPxSurfaceShadingNodeOverride* OrvMtlShaderOverride::createOverride(const MObject& node) {
    return new OrvMtlShaderOverride(node);
}

// If no renderer or fragment manager exists, or adding the XML yields a name other than
// kPreviewFragmentName, fragmentName_ stays empty and the override names no fragment.
OrvMtlShaderOverride::OrvMtlShaderOverride(const MObject& node) : MPxSurfaceShadingNodeOverride(node), node_(node) {
    const MString& name = fragmentNameText();
    MHWRender::MRenderer* renderer = MHWRender::MRenderer::theRenderer();
    MHWRender::MFragmentManager* fragments = renderer ? renderer->getFragmentManager() : nullptr;
    if (fragments == nullptr) return;
    if (!fragments->hasFragment(name)) {
        if (fragments->addShadeFragmentFromBuffer(orvmaya::previewFragmentXml(), false) != name) return;
    }
    fragmentName_ = name;
}

OrvMtlShaderOverride::~OrvMtlShaderOverride() {
    // Each resource is released only if it was acquired; the texture also needs a live renderer to
    // reach the texture manager.
    if (samplerState_ != nullptr) MHWRender::MStateManager::releaseSamplerState(samplerState_);
    MHWRender::MRenderer* renderer = MHWRender::MRenderer::theRenderer();
    MHWRender::MTextureManager* textures = renderer ? renderer->getTextureManager() : nullptr;
    if (textures != nullptr && texture_ != nullptr) textures->releaseTexture(texture_);
}

MHWRender::DrawAPI OrvMtlShaderOverride::drawApiMask() const { return MHWRender::kAllDevices; }

MString OrvMtlShaderOverride::shadeFragmentName() const {
    mapName_ = MString();
    samplerName_ = MString();
    scaleName_ = MString();
    transparencyName_ = MString();
    return fragmentName_;
}

// The four fragment inputs are mapped with no node attribute behind them, so their values come
// only from applyShaderParameters.
void OrvMtlShaderOverride::addParameterMappings(MHWRender::MAttributeParameterMappingList& mappings) {
    for (const char* parameter : {"map", "textureSampler", "transparency", "texScale"}) {
        mappings.append(MHWRender::MAttributeParameterMapping(parameter, "", false, true));
    }
}

bool OrvMtlShaderOverride::valueChangeRequiresFragmentRebuild(const MPlug* plug) const {
    return MPxSurfaceShadingNodeOverride::valueChangeRequiresFragmentRebuild(plug);
}

// A 1×1×1×4 texture serves as the placeholder for an empty selection, for a material without a
// diffuse texture and for a load error.
void OrvMtlShaderOverride::setSingleTexel(unsigned char r, unsigned char g, unsigned char b, unsigned char a) {
    previewTexture_.resize({1, 1, 1, 4});
    unsigned char* texel = previewTexture_.data();
    texel[0] = r;
    texel[1] = g;
    texel[2] = b;
    texel[3] = a;
}

void OrvMtlShaderOverride::refreshFromNode() {
    MFnDependencyNode node(node_);
    MString fileName;
    int materialIndex = 0;
    int representationIndex = -1;
    node.findPlug("OrvFilename", false).getValue(fileName);
    node.findPlug("materialIndex", false).getValue(materialIndex);
    node.findPlug("representationIndex", false).getValue(representationIndex);
    node.findPlug("uvUnitSize", false).getValue(uvUnitSize_);
    node.findPlug("flipY", false).getValue(flipY_);

    MaterialKey key;
    key.path = fileName.asWChar();
    key.materialIndex = materialIndex;
    key.representationIndex = representationIndex;
    key.colorSpace = orvmaya::kPreviewColorSpace;

    if (fileName.length() == 0) {
        // Forget the last selection, so that entering it again loads it again.
        cacheKey_ = MaterialKey();
        // The empty case uploads a fully transparent black texel at a 1 mm size every time,
        // because no key check stops it.
        previewTransparency_ = 0.0f;
        setSingleTexel(0, 0, 0, 0);
        textureWidthMm_ = 1.0f;
        textureHeightMm_ = 1.0f;
    } else {
        // An unchanged selection keeps the uploaded texture and returns before upload. The UV size
        // and flip read above still take effect.
        if (key == cacheKey_) return;
        cacheKey_ = key;
        loadPreview(fileName);
    }
    upload(fileName, materialIndex, representationIndex);
}

void OrvMtlShaderOverride::loadPreview(const MString& fileName) {
    DecoderPool& pool = DecoderPool::instance();
    DecodedMaterial* material = nullptr;
    try {
        // A null result carries no exception, so the pool's last error text is thrown to reach the
        // same error path.
        material = pool.load(cacheKey_, false, kTypesKeepingSampler);
        if (material == nullptr) throw std::runtime_error(pool.lastError());
        material->computePreviewValues();
        previewTransparency_ = material->previewTransparency;
        const TextureSlot& diffuse = material->textures[DiffuseColor];
        if (diffuse.hasData()) {
            orvmaya::makePreviewTexture(*diffuse.image, previewTexture_, material->spectralToRgb);
            textureWidthMm_ = diffuse.widthMm;
            textureHeightMm_ = diffuse.heightMm;
        } else {
            textureWidthMm_ = 1.0f;
            textureHeightMm_ = 1.0f;
            // Without a diffuse texture the preview is one texel in the material's preview colour.
            // The texel is zeroed, then its first three bytes are encoded from previewDiffuse,
            // which leaves alpha at 0.
            setSingleTexel(0, 0, 0, 0);
            orvmaya::encodePreviewChannel(material->previewDiffuse.data(), previewTexture_.data());
        }
    } catch (const std::exception& e) {
        orvmaya::writeConsoleLine(orvmaya::ConsoleStream::Output,
                                  "Error loading Orv file " + fileName.str() + ": " + e.what());
        // The error texel is red with alpha 0. previewTransparency_ and the millimetre sizes keep
        // what the last successful load set.
        setSingleTexel(255, 0, 0, 0);
    }
    // This runs on success and on error alike, with whatever load returned, null included.
    pool.release(material, false);
}

void OrvMtlShaderOverride::upload(const MString& fileName, int materialIndex, int representationIndex) {
    MHWRender::MRenderer* renderer = MHWRender::MRenderer::theRenderer();
    MHWRender::MTextureManager* textures = renderer ? renderer->getTextureManager() : nullptr;
    if (textures == nullptr) return;
    if (texture_ != nullptr) {
        textures->releaseTexture(texture_);
        texture_ = nullptr;
    }
    // The texture name joins the file name, material index and representation index with
    // underscores, so different selections of one file get different names.
    MString name = fileName;
    name += "_";
    name += static_cast<double>(materialIndex);
    name += "_";
    name += static_cast<double>(representationIndex);

    MHWRender::MTextureDescription description;
    description.setToDefault2DTexture();
    description.fWidth = static_cast<unsigned int>(previewTexture_.width());
    description.fHeight = static_cast<unsigned int>(previewTexture_.height());
    description.fDepth = 1;
    // Rows are packed at width times 4 channels. For example, 256 wide gives 1024 bytes per row
    // and, at 128 high, 131072 bytes per slice.
    description.fBytesPerRow = static_cast<unsigned int>(previewTexture_.width() * previewTexture_.channels());
    description.fBytesPerSlice = description.fHeight * description.fBytesPerRow;
    description.fMipmaps = 1;
    description.fArraySlices = 1;
    description.fFormat = MHWRender::kR8G8B8A8_UNORM;
    description.fTextureType = MHWRender::kImage2D;
    description.fEnvMapType = MHWRender::kEnvNone;
    texture_ = textures->acquireTexture(name, description, previewTexture_.data(), true);
}

void OrvMtlShaderOverride::applyShaderParameters(MHWRender::MShaderInstance& shader,
                                                 const MHWRender::MAttributeParameterMappingList& mappings) {
    resolve(mappings, "map", mapName_);
    resolve(mappings, "textureSampler", samplerName_);
    resolve(mappings, "transparency", transparencyName_);
    resolve(mappings, "texScale", scaleName_);

    if (mapName_.length() != 0 && samplerName_.length() != 0) {
        // The anisotropic sampler is acquired once and kept until the destructor. Texture and
        // sampler are set only when both names resolved.
        if (samplerState_ == nullptr) {
            MHWRender::MSamplerStateDesc description;
            description.filter = MHWRender::MSamplerState::kAnisotropic;
            description.maxAnisotropy = 16;
            samplerState_ = MHWRender::MStateManager::acquireSamplerState(description);
        }
        if (samplerState_ != nullptr) shader.setParameter(samplerName_, *samplerState_);
        if (texture_ != nullptr) {
            MHWRender::MTextureAssignment assignment;
            assignment.texture = texture_;
            shader.setParameter(mapName_, assignment);
        }
    }
    if (transparencyName_.length() != 0) shader.setParameter(transparencyName_, previewTransparency_);
    if (scaleName_.length() != 0) {
        // The texture repeats per UV unit: a uvUnitSize of 10 on a 50 mm wide texture gives u =
        // 0.2, and a size of 0 counts as 1 mm. flipY negates v, which the fragment's fraction step
        // turns into a vertically flipped repeat.
        const float u = uvUnitSize_ / usableSizeMm(textureWidthMm_);
        const float v = uvUnitSize_ / usableSizeMm(textureHeightMm_);
        shader.setParameter(scaleName_, MFloatVector(u, flipY_ ? -v : v, 0.0f));
    }
}

MString OrvMtlShaderOverride::transparencyParameterName() const { return "transparency"; }
