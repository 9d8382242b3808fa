// Registration function set of a loaded plug-in.
#pragma once

#include <maya/MObject.h>
#include <maya/MPxNode.h>
#include <maya/MStatus.h>
#include <maya/MString.h>
#include <maya/MTypeId.h>

typedef void* (*MCreatorFunction)();
typedef MStatus (*MInitializeFunction)();
class MSyntax;
typedef MSyntax (*MCreateSyntaxFunction)();

// The plug-in's entry points have C linkage so that the application finds them by name.
#define PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

class MFnPlugin {
public:
    // A failing status when the object is not a plug-in being loaded.
    MFnPlugin(MObject& plugin, const char* vendor = "Unknown", const char* version = "Unknown",
              const char* requiredApiVersion = "Any", MStatus* status = nullptr);

    // Runs `initialize` at once; a failing initialisation fails the registration and leaves
    // no type behind. Fails for a name or id already registered.
    MStatus registerNode(const MString& typeName, const MTypeId& typeId, MCreatorFunction creator,
                         MInitializeFunction initialize, MPxNode::Type type = MPxNode::kDependNode,
                         const MString* classification = nullptr);
    MStatus deregisterNode(const MTypeId& typeId);
    MStatus registerCommand(const MString& name, MCreatorFunction creator,
                            MCreateSyntaxFunction createSyntax = nullptr);
    MStatus deregisterCommand(const MString& name);

    MString vendor() const { return vendor_; }
    MString version() const { return version_; }

private:
    MObject plugin_;
    MString vendor_;
    MString version_;
};
