// The virtual slot of every operation that node plug-ins override. Plug-ins are called
// through these slots, so an operation that moves, disappears or gains a neighbour breaks
// them even when everything still compiles.
#include <maya/MPxCommand.h>
#include <maya/MPxNode.h>
#include <maya/MPxSurfaceShadingNodeOverride.h>

#include <gtest/gtest.h>

#include "VirtualSlots.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>

namespace {

using namespace orv_slots;

// NodeProbe declares one virtual after everything MPxNode has, so under the usual rule that a
// derived class appends its new virtuals, the slot slotOf reports for probe is the first slot past
// MPxNode's own; a virtual added at the end of MPxNode would push probe up by one and fail the
// last expectation.
struct NodeProbe : MPxNode {
    virtual void probe() {}
};
struct CommandProbe : MPxCommand {
    MStatus execute(const MArgList&) override { return MStatus::kSuccess; }
    // Same role as NodeProbe::probe: its slot must be the one right after hasSyntax.
    virtual void probe() {}
};
// The base is built from a default MObject, and the two overrides give the probe bodies for
// drawApiMask and shadeFragmentName; probe then marks the slot after bumpAttribute.
struct OverrideProbe : MHWRender::MPxSurfaceShadingNodeOverride {
    OverrideProbe() : MPxSurfaceShadingNodeOverride(MObject()) {}
    MHWRender::DrawAPI drawApiMask() const override { return MHWRender::kAllDevices; }
    MString shadeFragmentName() const override { return MString(); }
    virtual void probe() {}
};

// Written as a bare if without a trailing semicolon so the caller's semicolon ends the statement;
// where kSlotsReadable is false each test is skipped with this reason instead of failing.
#define SKIP_WITHOUT_SLOTS() \
    if (!kSlotsReadable) GTEST_SKIP() << "slot offsets are read the Itanium x86-64 way only"

// Nothing is expected at slots 0 and 1, so those stay with entries these tests do not name; the
// node operations must sit at 2 to 9 in this order with no gap.
TEST(MayaVirtualSlots, DependencyNode) {
    SKIP_WITHOUT_SLOTS();
    expectSlots("MPxNode", {
        {slotOf(&MPxNode::installAttributeCallback), 2, "post-construction hook"},
        {slotOf(&MPxNode::computeOutputs), 3, "compute"},
        {slotOf(&MPxNode::getInternalValue), 4, "getInternalValue"},
        {slotOf(&MPxNode::preEvaluation), 5, "preEvaluation"},
        {slotOf(&MPxNode::postEvaluation), 6, "postEvaluation"},
        {slotOf(&MPxNode::connectionMade), 7, "connectionMade"},
        {slotOf(&MPxNode::collectExternalContent), 8, "external content, collect"},
        {slotOf(&MPxNode::restoreExternalContent), 9, "external content, restore"},
        {slotOf(&NodeProbe::probe), 10, "nothing after the external-content hooks"},
    });
}

// Five command operations fill slots 2 to 6 contiguously, and the probe at 7 shows that none
// follows hasSyntax.
TEST(MayaVirtualSlots, Command) {
    SKIP_WITHOUT_SLOTS();
    expectSlots("MPxCommand", {
        {slotOf(&MPxCommand::execute), 2, "execute"},
        {slotOf(&MPxCommand::undoIt), 3, "undo"},
        {slotOf(&MPxCommand::redoIt), 4, "redo"},
        {slotOf(&MPxCommand::isUndoable), 5, "undoable query"},
        {slotOf(&MPxCommand::hasSyntax), 6, "syntax query"},
        {slotOf(&CommandProbe::probe), 7, "nothing after the syntax query"},
    });
}

// Eleven operations fill slots 2 to 12, and the probe at 13 shows that nothing follows
// bumpAttribute.
TEST(MayaVirtualSlots, SurfaceShadingOverride) {
    SKIP_WITHOUT_SLOTS();
    using MHWRender::MPxSurfaceShadingNodeOverride;
    expectSlots("MPxSurfaceShadingNodeOverride", {
        {slotOf(&MPxSurfaceShadingNodeOverride::drawApiMask), 2, "draw APIs"},
        {slotOf(&MPxSurfaceShadingNodeOverride::allowConnections), 3, "allowConnections"},
        {slotOf(&MPxSurfaceShadingNodeOverride::shadeFragmentName), 4, "fragment name"},
        {slotOf(&MPxSurfaceShadingNodeOverride::addParameterMappings), 5, "parameter mappings"},
        {slotOf(&MPxSurfaceShadingNodeOverride::outputForConnection), 6, "outputForConnection"},
        {slotOf(&MPxSurfaceShadingNodeOverride::valueChangeRequiresFragmentRebuild), 7, "fragment rebuild query"},
        {slotOf(&MPxSurfaceShadingNodeOverride::refreshFromNode), 8, "read the node"},
        {slotOf(&MPxSurfaceShadingNodeOverride::applyShaderParameters), 9, "set shader parameters"},
        {slotOf(&MPxSurfaceShadingNodeOverride::primaryColorParameter), 10, "primary colour"},
        {slotOf(&MPxSurfaceShadingNodeOverride::transparencyParameterName), 11, "transparency parameter"},
        {slotOf(&MPxSurfaceShadingNodeOverride::bumpAttribute), 12, "bump attribute"},
        {slotOf(&OverrideProbe::probe), 13, "nothing after the bump attribute"},
    });
}

} // namespace
