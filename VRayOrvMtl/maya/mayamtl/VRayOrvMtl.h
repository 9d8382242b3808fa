// The "OrvMaterial" shading node: the material selection and shading parameters as
// attributes, and a plain colour and transparency for the application, looked up in the
// material's diffuse and alpha textures at uvCoord.
#pragma once

#include <materialdata/DecodedMaterial.h>
#include <materialdata/MaterialKey.h>

#include <maya/MDataBlock.h>
#include <maya/MMessage.h>
#include <maya/MNodeMessage.h>
#include <maya/MObject.h>
#include <maya/MPxNode.h>

class VRayOrvMtl : public MPxNode {
public:
    static void* createNode();
    // Creates, adds and links the attributes. Every failing call is reported and the rest
    // still made; the answer is the first failure.
    static MStatus initializeAttributes();

    VRayOrvMtl() = default;
    ~VRayOrvMtl() override;
    VRayOrvMtl(const VRayOrvMtl&) = delete;
    VRayOrvMtl& operator=(const VRayOrvMtl&) = delete;

    void installAttributeCallback() override;
    MStatus computeOutputs(const MPlug& plug, MDataBlock& block) override;
    bool getInternalValue(const MPlug& plug, MDataHandle& handle) override;
    MStatus preEvaluation(const MDGContext& context, const MEvaluationNode& evaluationNode) override;
    // Gives the material back: nothing is held between evaluations of the evaluation manager.
    MStatus postEvaluation(const MDGContext& context, const MEvaluationNode& evaluationNode,
                           PostEvaluationType evaluationType) override;
    MStatus connectionMade(const MPlug& plug, const MPlug& otherPlug, bool asSource) override;
    void collectExternalContent(MExternalContentInfoTable& table) const override;
    void restoreExternalContent(const MExternalContentLocationTable& table) override;

    static void attributeChangedCallback(MNodeMessage::AttributeMessage message, MPlug& plug, MPlug& otherPlug,
                                         void* clientData);
    void onAttributeChanged(MNodeMessage::AttributeMessage message, MPlug& plug);

    // Holds the material of the selection in the data block, loading it when the selection changed.
    void updateMaterial(MDataBlock& block);

    const DecodedMaterial* heldMaterial() const { return material_; }

    static MObject outColor;
    static MObject outTransparency;
    static MObject OrvFilename;
    static MObject uvUnitSize;
    static MObject flipY;
    static MObject reflectSubDivs;
    static MObject worldUnitSize;
    static MObject cacheDecoder;
    static MObject materialIndex;
    static MObject representationIndex;
    static MObject deactivateAlpha;
    static MObject colSpace;
    static MObject uvCoord;
    static MObject swatchAutoUpdate;
    static MObject swatchAlwaysRender;
    static MObject swatchExplicitUpdate;
    static MObject swatchMaxRes;

private:
    void releaseMaterial();

    MaterialKey cacheKey_;
    DecodedMaterial* material_ = nullptr;
    MCallbackId callbackId_ = 0;
};
