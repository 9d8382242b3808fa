/*
 * Registers plug-in node types, commands and surface-shading draw overrides in the application's
 * tables, then runs commands and looks up overrides for created nodes. Each register or deregister
 * call first records itself with recordCall. It then asks injectedStatus for a status under its
 * own method name and returns that status unchanged, before touching any table, when it is a
 * failure. registerNode exposes the new type through app().initialising while the initialize
 * function runs, and adds the type only if initialize succeeds. executeCommand clears the shared
 * commandResult, which setResult fills while the command's execute runs.
 */
#include <maya/MDrawRegistry.h>
#include <maya/MFnPlugin.h>
#include <maya/MPxCommand.h>

#include "Application.h"

#include <algorithm>
#include <sstream>

using mayastandin::app;
using mayastandin::injectedStatus;
using mayastandin::recordCall;

// ---------------------------------------------------------------- MFnPlugin

MFnPlugin::MFnPlugin(MObject& plugin, const char* vendor, const char* version, const char*, MStatus* status)
    : plugin_(plugin), vendor_(vendor), version_(version) {
    // The injected status is checked before the plug-in object. A valid object cannot turn an
    // injected failure into success.
    MStatus result = injectedStatus("MFnPlugin::MFnPlugin");
    if (result && dynamic_cast<mayastandin::PluginImpl*>(plugin.impl()) == nullptr) {
        result = MStatus::kInvalidParameter;
    }
    if (status) *status = result;
}

MStatus MFnPlugin::registerNode(const MString& typeName, const MTypeId& typeId, MCreatorFunction creator,
                                MInitializeFunction initialize, MPxNode::Type type, const MString* classification) {
    recordCall("registerNode", typeName.str());
    const MStatus injected = injectedStatus("MFnPlugin::registerNode");
    if (!injected) return injected;
    auto& types = app().nodeTypes;
    // A type clashing with an existing one by name or by id is refused, as are a null creator and
    // any node kind other than kDependNode.
    const bool taken = std::any_of(types.begin(), types.end(), [&](const auto& t) {
        return t->name == typeName.str() || t->id == typeId.id();
    });
    if (taken || creator == nullptr || type != MPxNode::kDependNode) return MStatus::kFailure;

    auto nodeType = std::make_shared<mayastandin::NodeType>();
    nodeType->name = typeName.str();
    nodeType->id = typeId.id();
    nodeType->creator = creator;
    nodeType->classification = classification ? classification->str() : std::string();
    // initialising is cleared right after initialize returns, whether or not it succeeded. A
    // failed type is simply discarded. A null initialize counts as success.
    app().initialising = nodeType.get();
    const MStatus initialised = initialize ? initialize() : MStatus(MStatus::kSuccess);
    app().initialising = nullptr;
    if (!initialised) return MStatus::kFailure;
    types.push_back(nodeType);
    return MStatus::kSuccess;
}

MStatus MFnPlugin::deregisterNode(const MTypeId& typeId) {
    // The id is recorded as a decimal string, for example 0x7f00 as "32512".
    recordCall("deregisterNode", std::to_string(typeId.id()));
    const MStatus injected = injectedStatus("MFnPlugin::deregisterNode");
    if (!injected) return injected;
    auto& types = app().nodeTypes;
    auto found = std::find_if(types.begin(), types.end(), [&](const auto& t) { return t->id == typeId.id(); });
    if (found == types.end()) return MStatus::kFailure;
    // The application refuses while nodes of the type exist.
    const auto& nodes = app().nodes;
    // Nodes compare by shared type pointer, so only live nodes of this very type block removal.
    if (std::any_of(nodes.begin(), nodes.end(), [&](const auto& n) { return n->type == *found; })) {
        return MStatus::kFailure;
    }
    types.erase(found);
    return MStatus::kSuccess;
}

MStatus MFnPlugin::registerCommand(const MString& name, MCreatorFunction creator, MCreateSyntaxFunction) {
    recordCall("registerCommand", name.str());
    const MStatus injected = injectedStatus("MFnPlugin::registerCommand");
    if (!injected) return injected;
    // emplace does not overwrite, so registering a name twice fails and keeps the first creator.
    if (creator == nullptr || !app().commands.emplace(name.str(), creator).second) return MStatus::kFailure;
    return MStatus::kSuccess;
}

MStatus MFnPlugin::deregisterCommand(const MString& name) {
    recordCall("deregisterCommand", name.str());
    const MStatus injected = injectedStatus("MFnPlugin::deregisterCommand");
    if (!injected) return injected;
    return app().commands.erase(name.str()) ? MStatus::kSuccess : MStatus::kFailure;
}

// ---------------------------------------------------------------- draw registry

namespace MHWRender {

MStatus MDrawRegistry::registerSurfaceShadingNodeOverrideCreator(const MString& drawDbClassification,
                                                                 const MString& registrantId,
                                                                 SurfaceShadingNodeOverrideCreator creator) {
    recordCall("registerSurfaceShadingNodeOverrideCreator", drawDbClassification.str());
    const MStatus injected = injectedStatus("MDrawRegistry::registerSurfaceShadingNodeOverrideCreator");
    if (!injected) return injected;
    // Fails for a null creator or an already registered pair of classification and registrant id.
    // The same classification under another registrant is accepted.
    if (creator == nullptr || mayastandin::hasOverrideCreator(drawDbClassification.str(), registrantId.str())) {
        return MStatus::kFailure;
    }
    app().overrides.push_back({drawDbClassification.str(), registrantId.str(), creator});
    return MStatus::kSuccess;
}

MStatus MDrawRegistry::deregisterShadingNodeOverrideCreator(const MString& drawDbClassification,
                                                            const MString& registrantId) {
    recordCall("deregisterShadingNodeOverrideCreator", drawDbClassification.str());
    const MStatus injected = injectedStatus("MDrawRegistry::deregisterShadingNodeOverrideCreator");
    if (!injected) return injected;
    auto& o = app().overrides;
    // Only the first entry matching both strings is removed.
    auto found = std::find_if(o.begin(), o.end(), [&](const mayastandin::OverrideEntry& e) {
        return e.classification == drawDbClassification.str() && e.registrantId == registrantId.str();
    });
    if (found == o.end()) return MStatus::kFailure;
    o.erase(found);
    return MStatus::kSuccess;
}

} // namespace MHWRender

// ---------------------------------------------------------------- commands

MPxCommand::~MPxCommand() = default;
MStatus MPxCommand::undoIt() { return MStatus::kSuccess; }
MStatus MPxCommand::redoIt() { return MStatus::kSuccess; }
bool MPxCommand::isUndoable() const { return false; }
bool MPxCommand::hasSyntax() const { return false; }

// Replaces any earlier result and copies the array elements in order. hasResult tells an empty
// array apart from no result.
void MPxCommand::setResult(const MStringArray& result) {
    auto& r = app().commandResult;
    r.hasResult = true;
    r.result.clear();
    for (unsigned int i = 0; i < result.length(); ++i) r.result.push_back(result[i].str());
}
void MPxCommand::setResult(const MString& result) {
    auto& r = app().commandResult;
    r.hasResult = true;
    r.result.assign(1, result.str());
}
// Stored as its decimal text, so 42 becomes the single string "42".
void MPxCommand::setResult(int result) { setResult(MString(std::to_string(result))); }

void MPxCommand::displayError(const MString& text, bool) {
    // The second argument is ignored. The text always goes to the console as an error line.
    mayastandin::showLine(mayastandin::ConsoleKind::Error, text.str());
}

namespace mayastandin {

// An unknown name returns kNotFound with an otherwise empty result. Otherwise a new command object
// is created, executed with each word as one argument and deleted. Its result is copied before the
// execute status is attached.
CommandResult executeCommand(const std::string& name, const std::vector<std::string>& words) {
    app().commandResult = CommandResult();
    auto found = app().commands.find(name);
    if (found == app().commands.end()) {
        app().commandResult.status = MStatus::kNotFound;
        return app().commandResult;
    }
    MArgList args;
    for (const auto& w : words) args.addArg(MString(w));
    MPxCommand* command = static_cast<MPxCommand*>(found->second());
    const MStatus status = command->execute(args);
    delete command;
    CommandResult result = app().commandResult;
    result.status = status;
    return result;
}

// Splits the type's classification on ':' and tries only entries that begin with "drawdb/". The
// first entry with a registered override wins, and within one entry the earliest registration
// wins. For example, "shader/surface:drawdb/shader/surface/x" tries only
// "drawdb/shader/surface/x". The caller owns the returned override, and nullptr means none
// matched.
std::unique_ptr<MHWRender::MPxSurfaceShadingNodeOverride> createShadingOverride(const MObject& node) {
    NodeImpl* n = nodeOf(node);
    if (n == nullptr) return nullptr;
    std::stringstream entries(n->type->classification);
    std::string entry;
    while (std::getline(entries, entry, ':')) {
        // rfind starting at position 0 can only match at the start, so this is a prefix test.
        if (entry.rfind("drawdb/", 0) != 0) continue;
        for (const auto& o : app().overrides) {
            if (o.classification == entry) {
                return std::unique_ptr<MHWRender::MPxSurfaceShadingNodeOverride>(o.creator(node));
            }
        }
    }
    return nullptr;
}

} // namespace mayastandin
