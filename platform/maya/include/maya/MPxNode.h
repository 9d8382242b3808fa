// Base of plug-in dependency nodes. The virtual operations below are the ones a shading
// node overrides, in the application's slot order; everything else is the base's.
#pragma once

#include <maya/MDGContext.h>
#include <maya/MDataBlock.h>
#include <maya/MEvaluationNode.h>
#include <maya/MExternalContentInfoTable.h>
#include <maya/MExternalContentLocationTable.h>
#include <maya/MObject.h>
#include <maya/MPlug.h>
#include <maya/MStatus.h>

namespace mayastandin {
struct NodeImpl;
class Scene;
}

class MPxNode {
public:
    enum Type { kDependNode = 0 };
    enum PostEvaluationType { kEvaluatedIndirectly = 0, kEvaluatedDirectly = 1, kLeaveDirty = 2 };

    MPxNode();
    virtual ~MPxNode();
    // Called once the node has its object, before anything else reaches it.
    virtual void installAttributeCallback();
    virtual MStatus computeOutputs(const MPlug& plug, MDataBlock& block);
    virtual bool getInternalValue(const MPlug& plug, MDataHandle& handle);
    virtual MStatus preEvaluation(const MDGContext& context, const MEvaluationNode& evaluationNode);
    virtual MStatus postEvaluation(const MDGContext& context, const MEvaluationNode& evaluationNode,
                                   PostEvaluationType evaluationType);
    virtual MStatus connectionMade(const MPlug& plug, const MPlug& otherPlug, bool asSource);
    virtual void collectExternalContent(MExternalContentInfoTable& table) const;
    virtual void restoreExternalContent(const MExternalContentLocationTable& table);

    MObject thisMObject() const;

    // During a node type's initialisation: adds the attribute to the type, or links two.
    static MStatus addAttribute(const MObject& attribute);
    static MStatus attributeAffects(const MObject& whenChanges, const MObject& isAffected);

protected:
    // Reports the file named by a string attribute as the node's external content.
    void addExternalContentForFileAttr(MExternalContentInfoTable& table, const MObject& attribute) const;
    // Sets a string attribute to the location recorded for it, if any.
    bool setExternalContentForFileAttr(const MObject& attribute, const MExternalContentLocationTable& table);

private:
    friend class mayastandin::Scene;
    mayastandin::NodeImpl* node_ = nullptr;
};
