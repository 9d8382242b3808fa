// The plug-in's entry points: register the node, its viewport override and the two
// listing commands; unregister them again.
#include "ListingCommands.h"
#include "OrvMtlShaderOverride.h"
#include "PluginIds.h"
#include "mayamtl/VRayOrvMtl.h"

#include <maya/MDrawRegistry.h>
#include <maya/MFnPlugin.h>
#include <maya/MGlobal.h>
#include <maya/MObject.h>
#include <maya/MStatus.h>
#include <maya/MString.h>

namespace {

// Every step is attempted and reports its own failure; the caller learns of the first.
class StepOutcome {
public:
    // A success is ignored. A failure is printed with its message and is kept only if no earlier
    // failure was, because first_ starts as success.
    void note(const MStatus& status, const char* message) {
        if (status) return;
        status.perror(message);
        if (first_) first_ = status;
    }
    MStatus first() const { return first_; }

private:
    // Default-constructed, which is success, so a run without failures returns success.
    MStatus first_;
};

} // namespace

PLUGIN_EXPORT const char MApiVersion[] = "20180000";

// Each registration runs even after earlier ones failed, MFnPlugin included. The node is
// registered with a classification whose drawdb entry names the override creator registered next.
PLUGIN_EXPORT MStatus initializePlugin(MObject plugin) {
    StepOutcome outcome;
    MStatus status;
    MFnPlugin fn(plugin, orvmaya::kPluginVendor, orvmaya::kPluginVersion, orvmaya::kRequiredApiVersion, &status);
    if (!status) MGlobal::displayInfo("Could not initialize MFnPlugin.\n");
    outcome.note(status, "failed to initialize plugin");

    const MString classification(orvmaya::kNodeClassification);
    outcome.note(fn.registerNode(orvmaya::kNodeTypeName, ORV_MATERIAL_NODE_TYPE_ID, VRayOrvMtl::createNode,
                                 VRayOrvMtl::initializeAttributes, MPxNode::kDependNode, &classification),
                 "registerNode failed");
    outcome.note(MHWRender::MDrawRegistry::registerSurfaceShadingNodeOverrideCreator(
                     orvmaya::kDrawClassification, orvmaya::kNodeTypeName, OrvMtlShaderOverride::createOverride),
                 "Hardware shader registration failed");
    outcome.note(fn.registerCommand(orvmaya::kMaterialsCommandName, OrvGetMaterialsCommand::createCommand),
                 "registerCommand failed");
    outcome.note(fn.registerCommand(orvmaya::kRepresentationsCommandName, OrvGetRepresentationsCommand::createCommand),
                 "registerCommand failed");
    // For example, if only the second command fails, that failure is returned after every step has
    // run.
    return outcome.first();
}

// Undoes the registrations in reverse order: the two commands, then the override creator, then the
// node.
PLUGIN_EXPORT MStatus uninitializePlugin(MObject plugin) {
    StepOutcome outcome;
    MFnPlugin fn(plugin, "Unknown", "Unknown", "Any");
    outcome.note(fn.deregisterCommand(orvmaya::kMaterialsCommandName), "deregisterCommand failed");
    outcome.note(fn.deregisterCommand(orvmaya::kRepresentationsCommandName), "deregisterCommand failed");
    // Not examined: a creator that was never registered leaves nothing to undo.
    MHWRender::MDrawRegistry::deregisterShadingNodeOverrideCreator(orvmaya::kDrawClassification,
                                                                   orvmaya::kNodeTypeName);
    // The node goes last, after the override creator that names it is gone.
    outcome.note(fn.deregisterNode(ORV_MATERIAL_NODE_TYPE_ID), "deregisterNode failed");
    return outcome.first();
}
