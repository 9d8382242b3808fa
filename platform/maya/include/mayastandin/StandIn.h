// The application's side of the Maya API stand-in: what a host does with loaded plug-ins
// (create nodes, set and read attributes, evaluate, run commands, build shading overrides)
// and what tests observe (console lines, recorded calls, the renderer's managers) or
// provoke (failing calls, a missing renderer).
#pragma once

#include <maya/MObject.h>
#include <maya/MPlug.h>
#include <maya/MPxSurfaceShadingNodeOverride.h>
#include <maya/MStatus.h>
#include <maya/MString.h>

#include <memory>
#include <string>
#include <vector>

class MPxNode;

namespace mayastandin {

struct NodeType;

// ---------------------------------------------------------------- console
enum class ConsoleKind { Info, Warning, Error, StatusError };
struct ConsoleLine {
    ConsoleKind kind;
    std::string text;
    MStatus::MStatusCode code = MStatus::kSuccess;  // StatusError: the status reported
};
const std::vector<ConsoleLine>& consoleLines();
void clearConsole();
// Also print each line to standard error as it comes (the host does).
void setConsoleEcho(bool echo);
// True when a StatusError line with exactly this text was shown.
bool consoleHasStatusError(const std::string& text);

// ---------------------------------------------------------------- recorded calls
// Registration calls in order, as "<call> <first argument>", e.g. "registerNode OrvMaterial".
const std::vector<std::string>& callLog();
void clearCallLog();

// ---------------------------------------------------------------- failure injection
// The occurrence-th call of `call` from now (1: the next one) answers `code`. Call names
// are "Class::function", e.g. "MFnPlugin::registerNode", "MPxNode::attributeAffects".
void failCall(const std::string& call, int occurrence = 1, MStatus::MStatusCode code = MStatus::kFailure);
void clearFailures();
// Used inside the stand-in: kSuccess, or the injected failure of this call.
MStatus injectedStatus(const char* call);

// ---------------------------------------------------------------- viewport renderer
// Without a renderer theRenderer() answers null; without a manager its getter does.
void setRendererAvailable(bool renderer, bool fragmentManager = true, bool textureManager = true);
// Forgets fragments, textures and sampler states (between tests).
void resetRenderer();

// ---------------------------------------------------------------- registry
MObject makePluginObject(const std::string& path);
const NodeType* findNodeType(const std::string& name);
bool hasCommand(const std::string& name);
bool hasOverrideCreator(const std::string& classification, const std::string& registrantId);
// Forgets every node type, command and override creator (a module that goes away must
// leave nothing callable behind).
void clearRegistrations();

// ---------------------------------------------------------------- commands
struct CommandResult {
    MStatus status;
    bool hasResult = false;
    std::vector<std::string> result;
};
// Words are passed as the script parser would; an unknown command answers kNotFound.
CommandResult executeCommand(const std::string& name, const std::vector<std::string>& words);

// ---------------------------------------------------------------- scene
// Creates a node of a registered type; its post-construction hook has run. Null and
// kInvalidParameter for an unknown type.
MObject createNode(const std::string& typeName, const std::string& name = std::string(), MStatus* status = nullptr);
MStatus deleteNode(const MObject& node);
void deleteAllNodes();
std::size_t nodeCount();
MObject findNode(const std::string& name);
MPxNode* userNode(const MObject& node);

MPlug findPlug(const MObject& node, const std::string& attributeName);
// Numbers for numeric attributes (one per component), text for strings; both fire the
// node's attribute-changed callbacks and dirty what the attribute affects.
MStatus setAttr(const MObject& node, const std::string& attributeName, const std::vector<double>& numbers);
MStatus setAttr(const MObject& node, const std::string& attributeName, const std::string& text);
// Reads a plug, evaluating a dirty output first; numbers per component, or text.
MStatus getAttr(const MObject& node, const std::string& attributeName, std::vector<double>& numbers);
MStatus getAttr(const MObject& node, const std::string& attributeName, std::string& text);
// Runs the node's compute for the plug, whatever its state, and answers its status.
MStatus evaluate(const MPlug& plug);
// As the evaluation manager does after evaluating the node.
MStatus postEvaluation(const MObject& node);
std::size_t liveCallbackCount();

// The viewport override that the draw registry offers for the node (by the drawdb entry
// of its classification), or null.
std::unique_ptr<MHWRender::MPxSurfaceShadingNodeOverride> createShadingOverride(const MObject& node);

} // namespace mayastandin
