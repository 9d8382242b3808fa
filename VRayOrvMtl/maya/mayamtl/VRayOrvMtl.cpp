/*
 * Implements the material node. initializeAttributes creates its attributes once into static
 * MObjects and reports each failed API call; computeOutputs answers requests for outColor and
 * outTransparency. Each compute first calls updateMaterial, which loads the file, material and
 * representation named by the inputs from the shared DecoderPool in the fixed preview colour
 * space. The result stays in material_ while the key stays the same. The diffuse and alpha
 * textures are then sampled bilinearly at uvCoord with wrapping. postEvaluation and the destructor
 * give the material back, so the next evaluation loads it again.
 */
#include "VRayOrvMtl.h"

#include "../ConsoleOutput.h"
#include "../PluginIds.h"

#include <materialdata/DecoderPool.h>
#include <materialdata/TextureSet.h>

#include <maya/MFnDependencyNode.h>
#include <maya/MFnEnumAttribute.h>
#include <maya/MFnNumericAttribute.h>
#include <maya/MFnStringData.h>
#include <maya/MFnTypedAttribute.h>
#include <maya/MString.h>

#include <exception>
#include <string>

// These handles are shared by every node of this type. initializeAttributes fills them before any
// node computes, and compute and the callbacks compare plugs against them.
MObject VRayOrvMtl::outColor;
MObject VRayOrvMtl::outTransparency;
MObject VRayOrvMtl::OrvFilename;
MObject VRayOrvMtl::uvUnitSize;
MObject VRayOrvMtl::flipY;
MObject VRayOrvMtl::reflectSubDivs;
MObject VRayOrvMtl::worldUnitSize;
MObject VRayOrvMtl::cacheDecoder;
MObject VRayOrvMtl::materialIndex;
MObject VRayOrvMtl::representationIndex;
MObject VRayOrvMtl::deactivateAlpha;
MObject VRayOrvMtl::colSpace;
MObject VRayOrvMtl::uvCoord;
MObject VRayOrvMtl::swatchAutoUpdate;
MObject VRayOrvMtl::swatchAlwaysRender;
MObject VRayOrvMtl::swatchExplicitUpdate;
MObject VRayOrvMtl::swatchMaxRes;

namespace {

// Handed to every pool load, alike in the viewport override.
const std::vector<RepresentationType> kTypesKeepingSampler{RepresentationType::CarPaint};

// Line numbers that the attribute report names for each block of calls; they rise in the
// order of the calls.
enum ReportLine : int {
    kOutColorBlock = 82,
    kOutTransparencyBlock = 89,
    kFilenameBlock = 96,
    kUvUnitSizeBlock = 104,
    kFlipYBlock = 112,
    kReflectSubDivsBlock = 119,
    kWorldUnitSizeBlock = 127,
    kCacheDecoderBlock = 135,
    kMaterialIndexBlock = 142,
    kRepresentationIndexBlock = 149,
    kDeactivateAlphaBlock = 156,
    kColSpaceBlock = 163,
    kUvCoordBlock = 171,
    kSwatchAutoUpdateBlock = 177,
    kSwatchAlwaysRenderBlock = 182,
    kSwatchExplicitUpdateBlock = 187,
    kSwatchMaxResBlock = 192,
    kAddAttributesBlock = 195,
    kAttributeLinksBlock = 198,
};

// Collects the outcome of the attribute calls: every failure is reported where it happens,
// the first one is kept as the answer.
class AttributeReport {
public:
    // For example, failures at kUvUnitSizeBlock and then kColSpaceBlock print two reports, and
    // first() returns the status from kUvUnitSizeBlock. first_ is overwritten only while it still
    // holds success.
    void check(const MStatus& status, int line) {
        if (status) return;
        orvmaya::writeConsoleLine(orvmaya::ConsoleStream::Error,
                                  "\nAPI error detected in " + std::string(__FILE__) + " at line " + std::to_string(line));
        status.perror("");
        if (first_) first_ = status;
    }
    MStatus first() const { return first_; }

private:
    MStatus first_;
};

// The flags of every input: keyable, storable, readable, writable, shown.
void inputFlags(MFnAttribute& fn, AttributeReport& report, int line) {
    // All five calls are checked under the caller's line, so one failing flag does not stop the
    // others.
    report.check(fn.setKeyable(true), line);
    report.check(fn.setStorable(true), line);
    report.check(fn.setReadable(true), line);
    report.check(fn.setWritable(true), line);
    report.check(fn.setHidden(false), line);
}

// Outputs are computed rather than stored or set by the user, but they stay readable for
// connections.
void outputFlags(MFnAttribute& fn, AttributeReport& report, int line) {
    report.check(fn.setKeyable(false), line);
    report.check(fn.setStorable(false), line);
    report.check(fn.setReadable(true), line);
    report.check(fn.setWritable(false), line);
    report.check(fn.setHidden(false), line);
}

// The long and short names are the same text. The flags are set only when the attribute was
// created.
MObject numericInput(const char* name, MFnNumericData::Type type, double defaultValue, AttributeReport& report,
                     int line) {
    MFnNumericAttribute fn;
    MStatus status;
    MObject attribute = fn.create(name, name, type, defaultValue, &status);
    report.check(status, line);
    if (!attribute.isNull()) inputFlags(fn, report, line);
    return attribute;
}

// minimum and maximum are optional: a null pointer leaves that side unbounded, as reflectSubDivs
// and materialIndex have no maximum.
MObject boundedInput(const char* name, MFnNumericData::Type type, double defaultValue, const double* minimum,
                     const double* maximum, AttributeReport& report, int line) {
    MFnNumericAttribute fn;
    MStatus status;
    MObject attribute = fn.create(name, name, type, defaultValue, &status);
    report.check(status, line);
    if (attribute.isNull()) return attribute;
    inputFlags(fn, report, line);
    if (minimum) report.check(fn.setMin(*minimum), line);
    if (maximum) report.check(fn.setMax(*maximum), line);
    return attribute;
}

// Without defaultText no default data is made and a null MObject is passed on.
MObject stringInput(const char* name, const char* defaultText, AttributeReport& report, int line) {
    MObject defaultData;
    if (defaultText != nullptr) {
        MFnStringData data;
        MStatus status;
        defaultData = data.create(defaultText, &status);
        report.check(status, line);
    }
    MFnTypedAttribute fn;
    MStatus status;
    MObject attribute = fn.create(name, name, MFnData::kString, defaultData, &status);
    report.check(status, line);
    if (!attribute.isNull()) inputFlags(fn, report, line);
    return attribute;
}

MObject colourOutput(const char* longName, const char* shortName, AttributeReport& report, int line) {
    MFnNumericAttribute fn;
    MStatus status;
    // createColor makes a compound of three floats, so a request may name the compound or one of
    // its children.
    MObject attribute = fn.createColor(longName, shortName, &status);
    report.check(status, line);
    if (!attribute.isNull()) outputFlags(fn, report, line);
    return attribute;
}

// The first three values of a bilinear lookup at (u·width, v·height), wrapping on both axes.
// Channels the image lacks read as 0, so a one-channel image gives (c, 0, 0) here.
std::array<float, 3> lookupWrapped(const MARVESK::utils::Texture<float>& image, float u, float v) {
    float texel[3] = {0.0f, 0.0f, 0.0f};
    // Coordinates are in texels: u = 1.25 on a 100-wide image asks for x = 125, which the wrap
    // takes back to 25.
    image.sampleBilinear(u * static_cast<float>(image.width()), v * static_cast<float>(image.height()), texel, true,
                         true, 3, 0);
    return {texel[0], texel[1], texel[2]};
}

// Lets a request for a single channel, such as a child of outColor, be answered by writing the
// whole compound.
bool isPlugOrChildOf(const MPlug& plug, const MObject& attribute) {
    return plug == attribute || (plug.isChild() && plug.parent() == attribute);
}

} // namespace

void* VRayOrvMtl::createNode() { return new VRayOrvMtl; }

// Every attribute is created, added and linked even after a failure. The return is the first
// failed status, or success.
MStatus VRayOrvMtl::initializeAttributes() {
    AttributeReport report;
    // Ranges: uvUnitSize and worldUnitSize lie in [1e-6, 1e6], reflectSubDivs is at least 1 and
    // materialIndex at least 0. representationIndex has no bounds and defaults to -1.
    const double tinyLength = 1e-6;
    const double hugeLength = 1e6;
    const double oneSubdivision = 1.0;
    const double zero = 0.0;

    outColor = colourOutput("outColor", "oc", report, kOutColorBlock);
    outTransparency = colourOutput("outTransparency", "ot", report, kOutTransparencyBlock);
    OrvFilename = stringInput("OrvFilename", nullptr, report, kFilenameBlock);
    uvUnitSize = boundedInput("uvUnitSize", MFnNumericData::kDouble, 1.0, &tinyLength, &hugeLength, report,
                              kUvUnitSizeBlock);
    flipY = numericInput("flipY", MFnNumericData::kBoolean, 0.0, report, kFlipYBlock);
    reflectSubDivs = boundedInput("reflectSubDivs", MFnNumericData::kInt, 1.0, &oneSubdivision, nullptr, report,
                                  kReflectSubDivsBlock);
    worldUnitSize = boundedInput("worldUnitSize", MFnNumericData::kDouble, 1.0, &tinyLength, &hugeLength, report,
                                 kWorldUnitSizeBlock);
    cacheDecoder = numericInput("cacheDecoder", MFnNumericData::kBoolean, 0.0, report, kCacheDecoderBlock);
    materialIndex = boundedInput("materialIndex", MFnNumericData::kInt, 0.0, &zero, nullptr, report,
                                 kMaterialIndexBlock);
    representationIndex = numericInput("representationIndex", MFnNumericData::kInt, -1.0, report,
                                       kRepresentationIndexBlock);
    deactivateAlpha = numericInput("deactivateAlpha", MFnNumericData::kBoolean, 0.0, report, kDeactivateAlphaBlock);
    // The default text equals kPreviewColorSpace, but updateMaterial uses the constant and never
    // reads this attribute.
    colSpace = stringInput("colSpace", "sRGB,E", report, kColSpaceBlock);
    {
        MFnNumericAttribute fn;
        MStatus status;
        uvCoord = fn.create("uvCoord", "uv", MFnNumericData::k2Float, 0.0, &status);
        report.check(status, kUvCoordBlock);
        if (!uvCoord.isNull()) inputFlags(fn, report, kUvCoordBlock);
    }
    swatchAutoUpdate = numericInput("swatchAutoUpdate", MFnNumericData::kBoolean, 1.0, report,
                                    kSwatchAutoUpdateBlock);
    swatchAlwaysRender = numericInput("swatchAlwaysRender", MFnNumericData::kBoolean, 0.0, report,
                                      kSwatchAlwaysRenderBlock);
    swatchExplicitUpdate = numericInput("swatchExplicitUpdate", MFnNumericData::kInt, 0.0, report,
                                        kSwatchExplicitUpdateBlock);
    {
        MFnEnumAttribute fn;
        MStatus status;
        // The default 64 is the value of the first field.
        swatchMaxRes = fn.create("swatchMaxRes", "swatchMaxRes", 64, &status);
        report.check(status, kSwatchMaxResBlock);
        if (!swatchMaxRes.isNull()) {
            report.check(fn.addField("64x64", 64), kSwatchMaxResBlock);
            report.check(fn.addField("128x128", 128), kSwatchMaxResBlock);
            report.check(fn.addField("256x256", 256), kSwatchMaxResBlock);
            report.check(fn.addField("512x512", 512), kSwatchMaxResBlock);
            inputFlags(fn, report, kSwatchMaxResBlock);
        }
    }

    // All seventeen attributes are added, and each failure is reported under kAddAttributesBlock.
    for (const MObject* attribute : {&outColor, &outTransparency, &OrvFilename, &uvUnitSize, &flipY, &reflectSubDivs,
                                     &worldUnitSize, &cacheDecoder, &materialIndex, &representationIndex, &uvCoord,
                                     &swatchAutoUpdate, &swatchAlwaysRender, &swatchExplicitUpdate, &swatchMaxRes,
                                     &deactivateAlpha, &colSpace}) {
        report.check(addAttribute(*attribute), kAddAttributesBlock);
    }
    // These ten inputs dirty both outputs. cacheDecoder and the swatch attributes are not linked,
    // so changing them does not make the outputs recompute.
    for (const MObject* input : {&OrvFilename, &uvUnitSize, &flipY, &reflectSubDivs, &worldUnitSize, &uvCoord,
                                 &materialIndex, &representationIndex, &deactivateAlpha, &colSpace}) {
        report.check(attributeAffects(*input, outColor), kAttributeLinksBlock);
        report.check(attributeAffects(*input, outTransparency), kAttributeLinksBlock);
    }
    return report.first();
}

// A callback id of 0 means none was installed. The callback holds this pointer, so it is removed
// before the node goes.
VRayOrvMtl::~VRayOrvMtl() {
    if (callbackId_ != 0) MMessage::removeCallback(callbackId_);
    releaseMaterial();
}

void VRayOrvMtl::installAttributeCallback() {
    MObject node = thisMObject();
    // The node itself is the client data that attributeChangedCallback casts back.
    callbackId_ = MNodeMessage::addAttributeChangedCallback(node, attributeChangedCallback, this);
}

void VRayOrvMtl::attributeChangedCallback(MNodeMessage::AttributeMessage message, MPlug& plug, MPlug&,
                                          void* clientData) {
    static_cast<VRayOrvMtl*>(clientData)->onAttributeChanged(message, plug);
}

void VRayOrvMtl::onAttributeChanged(MNodeMessage::AttributeMessage message, MPlug& plug) {
    // Only a set of materialIndex is acted on; every other message or plug returns at once.
    // representationIndex is set to -1 only when reading the two plugs throws.
    if ((message & MNodeMessage::kAttributeSet) == 0 || plug != materialIndex) return;
    MPlug representation(thisMObject(), representationIndex);
    try {
        int index = 0;
        MString fileName;
        MPlug(thisMObject(), materialIndex).getValue(index);
        MPlug(thisMObject(), OrvFilename).getValue(fileName);
    } catch (const std::exception&) {
        representation.setValue(-1);
    }
}

// Nulls the pointer after giving it back, so a release in postEvaluation followed by the
// destructor's does not hand the material over twice.
void VRayOrvMtl::releaseMaterial() {
    if (material_ != nullptr) {
        DecoderPool::instance().release(material_, false);
        material_ = nullptr;
    }
}

void VRayOrvMtl::updateMaterial(MDataBlock& block) {
    const MString fileName = block.inputValue(OrvFilename).asString();
    MaterialKey key;
    key.path = fileName.asWChar();
    key.materialIndex = block.inputValue(materialIndex).asInt();
    key.representationIndex = block.inputValue(representationIndex).asInt();
    key.colorSpace = orvmaya::kPreviewColorSpace;

    // Both tests are needed: after postEvaluation has released material_, the key still matches,
    // yet the material must be loaded again.
    if (key == cacheKey_ && material_ != nullptr) return;
    releaseMaterial();
    // An empty file name leaves no material, so outColor falls back to red and outTransparency to
    // 0.
    if (fileName.length() == 0) return;

    orvmaya::writeConsoleLine(orvmaya::ConsoleStream::Output, "Loading Orv file " + fileName.str());
    try {
        material_ = DecoderPool::instance().load(key, false, kTypesKeepingSampler);
        // On an exception, cacheKey_ keeps its old value and material_ stays null, so the next
        // compute tries and logs again. A null result without an exception also leaves material_
        // null and is retried.
        cacheKey_ = key;
    } catch (const std::exception& e) {
        orvmaya::writeConsoleLine(orvmaya::ConsoleStream::Output,
                                  "Error loading Orv file " + fileName.str() + ": " + e.what());
    }
}

MStatus VRayOrvMtl::computeOutputs(const MPlug& plug, MDataBlock& block) {
    updateMaterial(block);
    const float2& uv = block.inputValue(uvCoord).asFloat2();
    const float u = uv[0];
    const float v = uv[1];

    if (isPlugOrChildOf(plug, outColor)) {
        // Red marks no material, or a material without a diffuse texture.
        std::array<float, 3> colour{1.0f, 0.0f, 0.0f};
        const TextureSlot* diffuse = material_ ? &material_->textures[DiffuseColor] : nullptr;
        if (diffuse != nullptr && diffuse->hasData()) {
            colour = lookupWrapped(*diffuse->image, u, v);
            // One-channel images come back as (c, 0, 0), so the grey value is copied to all three
            // channels.
            if (diffuse->image->channels() == 1) colour = {colour[0], colour[0], colour[0]};
        }
        MDataHandle out = block.outputValue(outColor);
        out.set3Float(colour[0], colour[1], colour[2]);
        // Marking the handle clean tells the graph that the value is up to date.
        out.setClean();
        return MStatus::kSuccess;
    }
    if (isPlugOrChildOf(plug, outTransparency)) {
        std::array<float, 3> transparency{0.0f, 0.0f, 0.0f};
        const TextureSlot* alpha = material_ ? &material_->textures[Alpha] : nullptr;
        if (alpha != nullptr && alpha->hasData()) {
            std::array<float, 3> a = lookupWrapped(*alpha->image, u, v);
            if (alpha->image->channels() == 1) a = {a[0], a[0], a[0]};
            // Transparency is one minus alpha per channel, so alpha 0.25 gives 0.75. Without an
            // alpha texture the result is 0, which is opaque.
            transparency = {1.0f - a[0], 1.0f - a[1], 1.0f - a[2]};
        }
        MDataHandle out = block.outputValue(outTransparency);
        out.set3Float(transparency[0], transparency[1], transparency[2]);
        out.setClean();
        return MStatus::kSuccess;
    }
    // Any other plug is not this node's to compute.
    return MStatus::kUnknownParameter;
}

bool VRayOrvMtl::getInternalValue(const MPlug& plug, MDataHandle& handle) {
    return MPxNode::getInternalValue(plug, handle);
}

MStatus VRayOrvMtl::preEvaluation(const MDGContext& context, const MEvaluationNode& evaluationNode) {
    return MPxNode::preEvaluation(context, evaluationNode);
}

MStatus VRayOrvMtl::postEvaluation(const MDGContext& context, const MEvaluationNode& evaluationNode,
                                   PostEvaluationType evaluationType) {
    // Releasing here means material_ is held only from updateMaterial to the end of that
    // evaluation.
    releaseMaterial();
    return MPxNode::postEvaluation(context, evaluationNode, evaluationType);
}

MStatus VRayOrvMtl::connectionMade(const MPlug& plug, const MPlug& otherPlug, bool asSource) {
    return MPxNode::connectionMade(plug, otherPlug, asSource);
}

// Reports OrvFilename as file content; on restore, a relocated path is written back into it.
void VRayOrvMtl::collectExternalContent(MExternalContentInfoTable& table) const {
    addExternalContentForFileAttr(table, OrvFilename);
}

void VRayOrvMtl::restoreExternalContent(const MExternalContentLocationTable& table) {
    setExternalContentForFileAttr(OrvFilename, table);
}
