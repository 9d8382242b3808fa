// The one application state behind the stand-in: registries, scene, console, renderer.
#pragma once

#include <mayastandin/Objects.h>
#include <mayastandin/StandIn.h>

#include <maya/MFragmentManager.h>
#include <maya/MNodeMessage.h>
#include <maya/MPxSurfaceShadingNodeOverride.h>
#include <maya/MTextureManager.h>
#include <maya/MViewport2Renderer.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace mayastandin {

struct OverrideEntry {
    std::string classification;
    std::string registrantId;
    MHWRender::SurfaceShadingNodeOverrideCreator creator;
};

struct CallbackEntry {
    NodeImpl* node;
    MNodeMessage::MNodeAttrFunction function;
    void* clientData;
};

struct Application {
    std::vector<std::shared_ptr<NodeType>> nodeTypes;
    NodeType* initialising = nullptr;  // the type whose initialize function runs
    std::map<std::string, MCreatorFunction> commands;
    std::vector<OverrideEntry> overrides;

    std::vector<std::shared_ptr<NodeImpl>> nodes;
    std::map<MCallbackId, CallbackEntry> callbacks;
    MCallbackId nextCallbackId = 1;

    std::vector<ConsoleLine> console;
    bool echo = false;
    std::vector<std::string> calls;
    std::map<std::string, std::vector<std::pair<int, MStatus::MStatusCode>>> failures;

    bool rendererAvailable = true;
    bool fragmentManagerAvailable = true;
    bool textureManagerAvailable = true;
    MHWRender::MRenderer renderer;
    MHWRender::MFragmentManager fragments;
    MHWRender::MTextureManager textures;

    bool commandRunning = false;
    CommandResult commandResult;
};

Application& app();

void showLine(ConsoleKind kind, const std::string& text, MStatus::MStatusCode code = MStatus::kSuccess);
void recordCall(const std::string& call, const std::string& argument);
NodeType* findType(const std::string& name);
NodeImpl* nodeOf(const MObject& node);
AttributeImpl* attributeOf(const MObject& attribute);
// Stores a plug's value, dirties what it affects and tells the node's callbacks.
MStatus storeValue(const MPlug& plug, const Value& value, ValueKind given);
// Evaluates a dirty output plug before it is read.
MStatus refresh(const MPlug& plug);

} // namespace mayastandin
