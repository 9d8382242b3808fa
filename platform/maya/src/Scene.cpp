/*
 * Creates and deletes nodes, stores attribute values, and computes outputs on demand. Each node
 * keeps a set of clean root attributes. storeValue removes from it every root that the written
 * root affects, and refresh calls computeOutputs only for an output root missing from it. Scene is
 * the friend that binds an MPxNode to its NodeImpl. The getAttr and setAttr helpers resolve plugs
 * by name and reuse the MPlug conversions.
 */
#include <maya/MDataBlock.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MPxNode.h>

#include "Application.h"

#include <algorithm>
#include <cmath>

namespace mayastandin {

// Friend of MPxNode: attaches a plug-in node to its object and takes it away again.
class Scene {
public:
    // Gives the plug-in object its back-pointer, which thisMObject and the external-content
    // helpers depend on.
    static void attach(MPxNode& user, NodeImpl* node) { user.node_ = node; }
};

namespace {

// A root counts as an output when it is the target of any affects link or is not writable. The
// attribute must not be null.
bool isOutput(const NodeType& type, const AttributeImpl* attribute) {
    const AttributeImpl* root = attribute->root();
    return std::any_of(type.affects.begin(), type.affects.end(), [&](const auto& p) { return p.second == root; })
        || !root->writable;
}

void notify(const MPlug& plug) {
    NodeImpl* node = plug.nodeImpl();
    // A callback may remove callbacks; walk a copy.
    const auto callbacks = app().callbacks;
    for (const auto& entry : callbacks) {
        if (entry.second.node != node || app().callbacks.count(entry.first) == 0) continue;
        MPlug changed(plug);
        MPlug other;
        // Every call reports an incoming set, with an empty plug as the other side.
        entry.second.function(
            static_cast<MNodeMessage::AttributeMessage>(MNodeMessage::kAttributeSet | MNodeMessage::kIncomingDirection),
            changed, other, entry.second.clientData);
    }
}

} // namespace

// Rejects detached nodes and foreign attributes, then replaces the whole stored Value. For
// example, writing child colorR (root color) with a link from color to outColor makes outColor
// dirty. Callbacks run after the store, so they read the new value.
MStatus storeValue(const MPlug& plug, const Value& value, ValueKind) {
    NodeImpl* node = plug.nodeImpl();
    AttributeImpl* a = plug.attributeImpl();
    if (node == nullptr || a == nullptr || node->user == nullptr || !node->type->owns(a)) {
        return MStatus::kInvalidParameter;
    }
    node->value(a) = value;
    for (const auto& link : node->type->affects) {
        if (link.first == a->root()) node->clean.erase(link.second);
    }
    notify(plug);
    return MStatus::kSuccess;
}

MStatus refresh(const MPlug& plug) {
    NodeImpl* node = plug.nodeImpl();
    AttributeImpl* a = plug.attributeImpl();
    // Does no null checks, so callers must pass a plug whose node and attribute exist.
    // computeOutputs has to mark the plug clean itself, otherwise each read recomputes.
    if (!isOutput(*node->type, a) || node->clean.count(a->root()) != 0) return MStatus::kSuccess;
    MDataBlock block(node);
    return node->user->computeOutputs(plug, block);
}

MObject createNode(const std::string& typeName, const std::string& name, MStatus* status) {
    NodeType* type = findType(typeName);
    if (type == nullptr) {
        if (status) *status = MStatus::kInvalidParameter;
        return MObject();
    }
    auto node = std::make_shared<NodeImpl>();
    for (auto& t : app().nodeTypes) {
        // Takes the owning shared pointer from the registry so the node keeps its type alive.
        if (t.get() == type) node->type = t;
    }
    // Default names are the type name plus one more than the node count, for example "lambert3"
    // when two nodes exist. Uniqueness is not checked.
    node->name = name.empty() ? typeName + std::to_string(app().nodes.size() + 1) : name;
    node->user = static_cast<MPxNode*>(type->creator());
    // Attached and listed before installAttributeCallback, so that code can already use
    // thisMObject and register callbacks on the node.
    Scene::attach(*node->user, node.get());
    app().nodes.push_back(node);
    node->user->installAttributeCallback();
    if (status) *status = MStatus::kSuccess;
    return MObject(node);
}

MStatus deleteNode(const MObject& object) {
    NodeImpl* node = nodeOf(object);
    auto& nodes = app().nodes;
    auto found = std::find_if(nodes.begin(), nodes.end(), [&](const auto& n) { return n.get() == node; });
    if (node == nullptr || found == nodes.end()) return MStatus::kInvalidParameter;
    // keep holds the NodeImpl alive while the user object is destroyed. user is cleared first, so
    // MObjects still held fail the user checks later.
    std::shared_ptr<NodeImpl> keep = *found;
    nodes.erase(found);
    MPxNode* user = keep->user;
    keep->user = nullptr;
    delete user;
    return MStatus::kSuccess;
}

// Deletes from the back until none remain.
void deleteAllNodes() {
    while (!app().nodes.empty()) {
        deleteNode(MObject(app().nodes.back()));
    }
}

std::size_t nodeCount() { return app().nodes.size(); }

MObject findNode(const std::string& name) {
    for (const auto& n : app().nodes) {
        if (n->name == name) return MObject(n);
    }
    return MObject();
}

MPxNode* userNode(const MObject& node) {
    NodeImpl* n = nodeOf(node);
    return n ? n->user : nullptr;
}

MPlug findPlug(const MObject& node, const std::string& attributeName) {
    if (nodeOf(node) == nullptr) return MPlug();
    return MFnDependencyNode(node).findPlug(MString(attributeName), false);
}

MStatus setAttr(const MObject& node, const std::string& attributeName, const std::vector<double>& numbers) {
    MPlug plug = findPlug(node, attributeName);
    const AttributeImpl* a = plug.attributeImpl();
    if (a == nullptr) return MStatus::kInvalidParameter;
    // A compound needs exactly one number per child, written straight into the float slots without
    // limits. A plain attribute takes exactly one number through setValue, which clamps.
    if (!a->children.empty()) {
        if (numbers.size() != a->children.size()) return MStatus::kInvalidParameter;
        Value v = plug.nodeImpl()->value(a);
        for (std::size_t i = 0; i < numbers.size(); ++i) v.f[i] = static_cast<float>(numbers[i]);
        return storeValue(plug, v, a->kind);
    }
    if (numbers.size() != 1) return MStatus::kInvalidParameter;
    return plug.setValue(numbers[0]);
}

MStatus setAttr(const MObject& node, const std::string& attributeName, const std::string& text) {
    MPlug plug = findPlug(node, attributeName);
    if (plug.isNull()) return MStatus::kInvalidParameter;
    return plug.setValue(MString(text));
}

MStatus getAttr(const MObject& node, const std::string& attributeName, std::vector<double>& numbers) {
    MPlug plug = findPlug(node, attributeName);
    const AttributeImpl* a = plug.attributeImpl();
    if (a == nullptr) return MStatus::kInvalidParameter;
    numbers.clear();
    if (a->children.empty()) {
        double v = 0.0;
        const MStatus s = plug.getValue(v);
        if (s) numbers.push_back(v);
        return s;
    }
    // Compounds refresh once and then read the first N float slots directly.
    const MStatus s = refresh(plug);
    if (!s) return s;
    const Value& v = plug.nodeImpl()->value(a);
    for (std::size_t i = 0; i < a->children.size(); ++i) numbers.push_back(v.f[i]);
    return MStatus::kSuccess;
}

MStatus getAttr(const MObject& node, const std::string& attributeName, std::string& text) {
    MPlug plug = findPlug(node, attributeName);
    if (plug.isNull()) return MStatus::kInvalidParameter;
    MString value;
    const MStatus s = plug.getValue(value);
    if (s) text = value.str();
    return s;
}

// Unlike refresh, always calls computeOutputs, even when the plug is clean or an input.
MStatus evaluate(const MPlug& plug) {
    NodeImpl* node = plug.nodeImpl();
    if (node == nullptr || node->user == nullptr || !node->type->owns(plug.attributeImpl())) {
        return MStatus::kInvalidParameter;
    }
    MDataBlock block(node);
    return node->user->computeOutputs(plug, block);
}

MStatus postEvaluation(const MObject& object) {
    NodeImpl* node = nodeOf(object);
    if (node == nullptr || node->user == nullptr) return MStatus::kInvalidParameter;
    // Always reports a normal-context, directly evaluated pass.
    return node->user->postEvaluation(MDGContext::fsNormal, MEvaluationNode(object), MPxNode::kEvaluatedDirectly);
}

std::size_t liveCallbackCount() { return app().callbacks.size(); }

} // namespace mayastandin
