#include "Application.h"

#include <algorithm>
#include <iostream>

namespace mayastandin {

// A function-local static, so it is built on the first call and exists before any use.
Application& app() {
    static Application application;
    return application;
}

void showLine(ConsoleKind kind, const std::string& text, MStatus::MStatusCode code) {
    Application& a = app();
    a.console.push_back({kind, text, code});
    if (a.echo) {
        // Adds a newline only when it is missing: "a\n" prints as it is, and an empty text prints
        // one bare newline.
        std::cerr << text << (text.empty() || text.back() != '\n' ? "\n" : "");
    }
}

const std::vector<ConsoleLine>& consoleLines() { return app().console; }
void clearConsole() { app().console.clear(); }
void setConsoleEcho(bool echo) { app().echo = echo; }

bool consoleHasStatusError(const std::string& text) {
    const auto& lines = app().console;
    return std::any_of(lines.begin(), lines.end(), [&](const ConsoleLine& l) {
        return l.kind == ConsoleKind::StatusError && l.text == text;
    });
}

void recordCall(const std::string& call, const std::string& argument) {
    app().calls.push_back(argument.empty() ? call : call + " " + argument);
}
const std::vector<std::string>& callLog() { return app().calls; }
void clearCallLog() { app().calls.clear(); }

void failCall(const std::string& call, int occurrence, MStatus::MStatusCode code) {
    app().failures[call].push_back({occurrence, code});
}
void clearFailures() { app().failures.clear(); }

MStatus injectedStatus(const char* call) {
    auto found = app().failures.find(call);
    if (found == app().failures.end()) {
        return MStatus::kSuccess;
    }
    MStatus result = MStatus::kSuccess;
    auto& armed = found->second;
    // Every armed entry for this name counts down on each call. Example: failCall(x,1,kFailure)
    // then failCall(x,2,kNotFound): the first call leaves counts 0 and 1, answers kFailure and
    // drops that entry; the second call answers kNotFound. When two entries reach zero together
    // the later one wins; an occurrence of zero or less never fires.
    for (auto it = armed.begin(); it != armed.end();) {
        if (--it->first == 0) {
            result = it->second;
            it = armed.erase(it);
        } else {
            ++it;
        }
    }
    return result;
}

MObject makePluginObject(const std::string& path) {
    auto plugin = std::make_shared<PluginImpl>();
    plugin->path = path;
    return MObject(plugin);
}

void clearRegistrations() {
    deleteAllNodes();
    app().nodeTypes.clear();
    app().commands.clear();
    app().overrides.clear();
}

NodeType* findType(const std::string& name) {
    for (auto& t : app().nodeTypes) {
        if (t->name == name) return t.get();
    }
    return nullptr;
}
const NodeType* findNodeType(const std::string& name) { return findType(name); }

bool hasCommand(const std::string& name) { return app().commands.count(name) != 0; }

bool hasOverrideCreator(const std::string& classification, const std::string& registrantId) {
    const auto& o = app().overrides;
    return std::any_of(o.begin(), o.end(), [&](const OverrideEntry& e) {
        return e.classification == classification && e.registrantId == registrantId;
    });
}

// Checks each top-level attribute and then its components, in the order they were added; the first
// long or short name match wins, so "cR" finds the red component of a color with short name "c".
const AttributeImpl* NodeType::find(const std::string& attributeName) const {
    for (const auto& a : attributes) {
        if (a->longName == attributeName || a->shortName == attributeName) return a.get();
        for (const auto& c : a->children) {
            if (c->longName == attributeName || c->shortName == attributeName) return c.get();
        }
    }
    return nullptr;
}

// Compares roots, so a component belongs to the type that owns its parent.
bool NodeType::owns(const AttributeImpl* attribute) const {
    if (attribute == nullptr) return false;
    const AttributeImpl* root = attribute->root();
    return std::any_of(attributes.begin(), attributes.end(), [&](const auto& a) { return a.get() == root; });
}

bool NodeType::affects_(const AttributeImpl* input, const AttributeImpl* output) const {
    return std::any_of(affects.begin(), affects.end(), [&](const auto& p) {
        return p.first == input->root() && p.second == output->root();
    });
}

// A component shares its parent's Value; the entry is created from the parent's default on first
// access.
Value& NodeImpl::value(const AttributeImpl* attribute) {
    const AttributeImpl* root = attribute->root();
    auto found = values.find(root);
    if (found == values.end()) {
        found = values.emplace(root, root->defaultValue).first;
    }
    return found->second;
}

NodeImpl* nodeOf(const MObject& node) { return dynamic_cast<NodeImpl*>(node.impl()); }
AttributeImpl* attributeOf(const MObject& attribute) { return dynamic_cast<AttributeImpl*>(attribute.impl()); }

void setRendererAvailable(bool renderer, bool fragmentManager, bool textureManager) {
    Application& a = app();
    a.rendererAvailable = renderer;
    a.fragmentManagerAvailable = fragmentManager;
    a.textureManagerAvailable = textureManager;
}

// Also makes the renderer and both managers available again.
void resetRenderer() {
    Application& a = app();
    a.fragments.clear();
    a.textures.reset();
    setRendererAvailable(true, true, true);
}

} // namespace mayastandin
