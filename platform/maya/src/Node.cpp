/*
 * Implements the dependency-node, plug, data block, data handle and attribute-changed callback
 * APIs over NodeImpl and AttributeImpl records reached through MObject. Plug reads go through
 * readable. It checks that the attribute belongs to the node's type and calls refresh, so a dirty
 * output is computed before its Value is converted. Plug writes go through setNumber or the string
 * setter into storeValue, which marks dependent outputs dirty and fires callbacks. Data handles
 * read and write the node's Value in place, with no clamping, dirtying or notification. setClean
 * records the attribute's root in the node's clean set.
 */
#include <maya/MDataBlock.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MMessage.h>
#include <maya/MNodeMessage.h>
#include <maya/MPlug.h>
#include <maya/MPxNode.h>

#include "Application.h"

#include <algorithm>
#include <cmath>

using mayastandin::AttributeImpl;
using mayastandin::NodeImpl;
using mayastandin::Value;
using mayastandin::ValueKind;

namespace {

// Writes only when the caller passed a status pointer, so every API here accepts nullptr for
// "don't care".
void setStatus(MStatus* status, MStatus value) {
    if (status) *status = value;
}

// Applies the lower limit and then the upper one, each only if present. For example, with min 0
// and max 1, an input of 1.5 gives 1.0 and an input of -2 gives 0.
double clampToLimits(const AttributeImpl& a, double v) {
    if (a.hasMin) v = std::max(v, a.minValue);
    if (a.hasMax) v = std::min(v, a.maxValue);
    return v;
}

} // namespace

// ---------------------------------------------------------------- MPxNode

MPxNode::MPxNode() = default;
MPxNode::~MPxNode() = default;
void MPxNode::installAttributeCallback() {}
// refresh and evaluate return this status unchanged, so a node without its own computeOutputs
// makes every read of a dirty output fail.
MStatus MPxNode::computeOutputs(const MPlug&, MDataBlock&) { return MStatus::kUnknownParameter; }
// false tells the caller that no internal value was supplied.
bool MPxNode::getInternalValue(const MPlug&, MDataHandle&) { return false; }
MStatus MPxNode::preEvaluation(const MDGContext&, const MEvaluationNode&) { return MStatus::kSuccess; }
MStatus MPxNode::postEvaluation(const MDGContext&, const MEvaluationNode&, PostEvaluationType) {
    return MStatus::kSuccess;
}
MStatus MPxNode::connectionMade(const MPlug&, const MPlug&, bool) { return MStatus::kUnknownParameter; }
void MPxNode::collectExternalContent(MExternalContentInfoTable&) const {}
void MPxNode::restoreExternalContent(const MExternalContentLocationTable&) {}

// A detached plug-in object yields a null MObject. Otherwise the MObject shares ownership of the
// NodeImpl.
MObject MPxNode::thisMObject() const {
    return node_ ? MObject(node_->shared_from_this()) : MObject();
}

// Only string attributes with a non-empty current value are recorded. The key is the attribute's
// long name, which setExternalContentForFileAttr uses for the lookup.
void MPxNode::addExternalContentForFileAttr(MExternalContentInfoTable& table, const MObject& attribute) const {
    auto* a = mayastandin::attributeOf(attribute);
    if (node_ == nullptr || a == nullptr || a->kind != ValueKind::String) return;
    const std::string& location = node_->value(a).s;
    if (!location.empty()) table.addUnresolvedEntry(MString(a->longName), MString(location));
}

// Writes through MPlug::setValue rather than into the Value directly, so dependent outputs are
// dirtied and attribute-changed callbacks fire. It returns false when the table has no entry for
// the long name.
bool MPxNode::setExternalContentForFileAttr(const MObject& attribute, const MExternalContentLocationTable& table) {
    auto* a = mayastandin::attributeOf(attribute);
    if (node_ == nullptr || a == nullptr || a->kind != ValueKind::String) return false;
    MString location;
    if (!table.getLocation(MString(a->longName), location)) return false;
    return static_cast<bool>(MPlug(thisMObject(), attribute).setValue(location));
}

// ---------------------------------------------------------------- MPlug

MPlug::MPlug(const MObject& node, const MObject& attribute) : node_(node), attribute_(attribute) {}

// Null when the MObject is empty or does not refer to a node.
NodeImpl* MPlug::nodeImpl() const { return mayastandin::nodeOf(node_); }
AttributeImpl* MPlug::attributeImpl() const { return mayastandin::attributeOf(attribute_); }

bool MPlug::isChild() const {
    const AttributeImpl* a = attributeImpl();
    return a != nullptr && a->parent != nullptr;
}

// For a compound child, returns a plug on the parent attribute of the same node. Any other plug
// gets a null plug and kInvalidParameter.
MPlug MPlug::parent(MStatus* status) const {
    const AttributeImpl* a = attributeImpl();
    if (a == nullptr || a->parent == nullptr) {
        setStatus(status, MStatus::kInvalidParameter);
        return MPlug();
    }
    setStatus(status, MStatus::kSuccess);
    return MPlug(node_, MObject(a->parent->shared_from_this()));
}

MString MPlug::partialName() const {
    const AttributeImpl* a = attributeImpl();
    return a ? MString(a->shortName) : MString();
}

// Joins the node name and the attribute long name with a dot, for example "ball1.color". It is
// empty if either part is missing.
MString MPlug::name() const {
    const NodeImpl* n = nodeImpl();
    const AttributeImpl* a = attributeImpl();
    return (n && a) ? MString(n->name + "." + a->longName) : MString();
}

namespace {

// The value of a plug, after evaluating a dirty output; null with a failing status.
const Value* readable(const MPlug& plug, MStatus& status) {
    // A node whose user object is gone (after deleteNode) or an attribute from another type is
    // rejected before anything is computed.
    NodeImpl* n = plug.nodeImpl();
    AttributeImpl* a = plug.attributeImpl();
    if (n == nullptr || a == nullptr || n->user == nullptr || !n->type->owns(a)) {
        status = MStatus::kInvalidParameter;
        return nullptr;
    }
    // refresh computes only when the root is an output not in the clean set, so inputs and clean
    // outputs are read as stored.
    status = mayastandin::refresh(plug);
    if (!status) return nullptr;
    return &n->value(a);
}

// Float attributes keep three floats in one Value. A compound child reads its own slot (childIndex
// 2 reads f[2]), while a plain float reads slot 0. String and other kinds give false.
bool numberOf(const AttributeImpl& a, const Value& v, double& out) {
    switch (a.kind) {
    case ValueKind::Bool: out = v.b ? 1.0 : 0.0; return true;
    case ValueKind::Int:
    case ValueKind::Enum: out = v.i; return true;
    case ValueKind::Double: out = v.d; return true;
    case ValueKind::Float: out = a.parent ? v.f[a.childIndex] : v.f[0]; return true;
    default: return false;
    }
}

} // namespace

// The float, int and bool overloads all convert from this one result.
MStatus MPlug::getValue(double& value) const {
    MStatus status;
    const Value* v = readable(*this, status);
    if (v == nullptr) return status;
    return numberOf(*attributeImpl(), *v, value) ? MStatus::kSuccess : MStatus::kInvalidParameter;
}

MStatus MPlug::getValue(float& value) const {
    double d = 0.0;
    const MStatus s = getValue(d);
    if (s) value = static_cast<float>(d);
    return s;
}

// static_cast truncates toward zero, so 2.7 reads as 2 and -2.7 as -2. Writes round instead (see
// setNumber).
MStatus MPlug::getValue(int& value) const {
    double d = 0.0;
    const MStatus s = getValue(d);
    if (s) value = static_cast<int>(d);
    return s;
}

// Any non-zero number reads as true, for example 0.5.
MStatus MPlug::getValue(bool& value) const {
    double d = 0.0;
    const MStatus s = getValue(d);
    if (s) value = d != 0.0;
    return s;
}

MStatus MPlug::getValue(MString& value) const {
    MStatus status;
    const Value* v = readable(*this, status);
    if (v == nullptr) return status;
    if (attributeImpl()->kind != ValueKind::String) return MStatus::kInvalidParameter;
    value = MString(v->s);
    return MStatus::kSuccess;
}

namespace {

// Starts from the stored Value so fields not touched by this kind keep their contents, such as the
// sibling components of a float compound. The number is clamped first, then converted. Int and
// enum round half away from zero, so 2.5 becomes 3. Ownership and the detached-node check are left
// to storeValue.
MStatus setNumber(const MPlug& plug, double number) {
    const AttributeImpl* a = plug.attributeImpl();
    if (a == nullptr || plug.nodeImpl() == nullptr) return MStatus::kInvalidParameter;
    Value v = plug.nodeImpl()->value(a);
    const double n = clampToLimits(*a, number);
    switch (a->kind) {
    case ValueKind::Bool: v.b = n != 0.0; break;
    case ValueKind::Int:
    case ValueKind::Enum: v.i = static_cast<int>(std::lround(n)); break;
    case ValueKind::Double: v.d = n; break;
    case ValueKind::Float: v.f[a->parent ? a->childIndex : 0] = static_cast<float>(n); break;
    default: return MStatus::kInvalidParameter;
    }
    return mayastandin::storeValue(plug, v, a->kind);
}

} // namespace

// true becomes 1.0 and so passes through the same limits as any number.
MStatus MPlug::setValue(bool value) { return setNumber(*this, value ? 1.0 : 0.0); }
MStatus MPlug::setValue(int value) { return setNumber(*this, value); }
MStatus MPlug::setValue(double value) { return setNumber(*this, value); }

// Builds a fresh Value, so only the string field carries data. No limits apply.
MStatus MPlug::setValue(const MString& value) {
    const AttributeImpl* a = attributeImpl();
    if (a == nullptr || nodeImpl() == nullptr || a->kind != ValueKind::String) return MStatus::kInvalidParameter;
    Value v;
    v.s = value.str();
    return mayastandin::storeValue(*this, v, ValueKind::String);
}

// On failure the default value (0, 0.0, false or empty) is returned and the status says why.
int MPlug::asInt(MStatus* status) const {
    int v = 0;
    setStatus(status, getValue(v));
    return v;
}
double MPlug::asDouble(MStatus* status) const {
    double v = 0.0;
    setStatus(status, getValue(v));
    return v;
}
bool MPlug::asBool(MStatus* status) const {
    bool v = false;
    setStatus(status, getValue(v));
    return v;
}
MString MPlug::asString(MStatus* status) const {
    MString v;
    setStatus(status, getValue(v));
    return v;
}

// ---------------------------------------------------------------- data block and handles

namespace {

// Only checks that the attribute belongs to the node's type. Nothing is computed or dirtied when a
// handle is made.
MDataHandle handleFor(NodeImpl* node, const MObject& attribute, MStatus* status) {
    AttributeImpl* a = mayastandin::attributeOf(attribute);
    if (node == nullptr || a == nullptr || !node->type->owns(a)) {
        setStatus(status, MStatus::kInvalidParameter);
        return MDataHandle();
    }
    setStatus(status, MStatus::kSuccess);
    return MDataHandle(node, a);
}

// Unbound handles share this one static Value, reset on every access. Their reads give defaults,
// and their writes are lost by the next access.
Value& valueOf(NodeImpl* node, AttributeImpl* attribute) {
    static Value nothing;
    if (node == nullptr || attribute == nullptr) {
        nothing = Value();
        return nothing;
    }
    return node->value(attribute);
}

} // namespace

// Input and output handles behave the same. Neither triggers refresh.
MDataHandle MDataBlock::inputValue(const MObject& attribute, MStatus* status) {
    return handleFor(node_, attribute, status);
}
MDataHandle MDataBlock::inputValue(const MPlug& plug, MStatus* status) {
    return handleFor(node_, plug.attribute(), status);
}
MDataHandle MDataBlock::outputValue(const MObject& attribute, MStatus* status) {
    return handleFor(node_, attribute, status);
}
MDataHandle MDataBlock::outputValue(const MPlug& plug, MStatus* status) {
    return handleFor(node_, plug.attribute(), status);
}
// Marks the root attribute clean, so refresh skips computeOutputs until storeValue on an attribute
// whose root affects it erases the mark again.
MStatus MDataBlock::setClean(const MPlug& plug) {
    AttributeImpl* a = plug.attributeImpl();
    if (node_ == nullptr || a == nullptr || !node_->type->owns(a)) return MStatus::kInvalidParameter;
    node_->clean.insert(a->root());
    return MStatus::kSuccess;
}

bool MDataHandle::asBool() const { return valueOf(node_, attribute_).b; }
int MDataHandle::asInt() const { return valueOf(node_, attribute_).i; }
// Narrows the stored int, so values outside the range of short do not keep their value.
short MDataHandle::asShort() const { return static_cast<short>(valueOf(node_, attribute_).i); }
float MDataHandle::asFloat() const {
    const Value& v = valueOf(node_, attribute_);
    return attribute_ && attribute_->parent ? v.f[attribute_->childIndex] : v.f[0];
}
double MDataHandle::asDouble() const { return valueOf(node_, attribute_).d; }
// Views the first two of the three stored floats as a float2.
float2& MDataHandle::asFloat2() { return reinterpret_cast<float2&>(valueOf(node_, attribute_).f); }
float3& MDataHandle::asFloat3() { return valueOf(node_, attribute_).f; }
// Always takes slots 0 to 2, whatever childIndex the attribute has.
MFloatVector MDataHandle::asFloatVector() const {
    const Value& v = valueOf(node_, attribute_);
    return MFloatVector(v.f[0], v.f[1], v.f[2]);
}
MString MDataHandle::asString() const { return MString(valueOf(node_, attribute_).s); }

// Handle setters write straight into the Value: no limits, no dirty marking, no callbacks.
void MDataHandle::set(bool value) { valueOf(node_, attribute_).b = value; }
void MDataHandle::set(int value) { valueOf(node_, attribute_).i = value; }
void MDataHandle::set(double value) { valueOf(node_, attribute_).d = value; }
void MDataHandle::set(const MString& value) { valueOf(node_, attribute_).s = value.str(); }
void MDataHandle::set2Float(float a, float b) {
    Value& v = valueOf(node_, attribute_);
    v.f[0] = a;
    v.f[1] = b;
}
void MDataHandle::set3Float(float a, float b, float c) {
    Value& v = valueOf(node_, attribute_);
    v.f[0] = a;
    v.f[1] = b;
    v.f[2] = c;
}
void MDataHandle::setClean() {
    if (node_ && attribute_) node_->clean.insert(attribute_->root());
}

// ---------------------------------------------------------------- dependency node function set

MFnDependencyNode::MFnDependencyNode(const MObject& node, MStatus* status) : node_(node) {
    // node_ is kept even when the status reports that it is not a node.
    setStatus(status, mayastandin::nodeOf(node) ? MStatus::kSuccess : MStatus::kInvalidParameter);
}

// The bool argument is ignored. const_pointer_cast is needed because shared_from_this on a const
// attribute yields a pointer to const.
MPlug MFnDependencyNode::findPlug(const MString& attributeName, bool, MStatus* status) const {
    NodeImpl* n = mayastandin::nodeOf(node_);
    const AttributeImpl* a = n ? n->type->find(attributeName.str()) : nullptr;
    if (a == nullptr) {
        setStatus(status, MStatus::kInvalidParameter);
        return MPlug();
    }
    setStatus(status, MStatus::kSuccess);
    return MPlug(node_, MObject(std::const_pointer_cast<mayastandin::ObjectImpl>(a->shared_from_this())));
}

MString MFnDependencyNode::name() const {
    NodeImpl* n = mayastandin::nodeOf(node_);
    return n ? MString(n->name) : MString();
}
MString MFnDependencyNode::typeName() const {
    NodeImpl* n = mayastandin::nodeOf(node_);
    return n ? MString(n->type->name) : MString();
}
MTypeId MFnDependencyNode::typeId() const {
    NodeImpl* n = mayastandin::nodeOf(node_);
    return n ? MTypeId(n->type->id) : MTypeId();
}

// ---------------------------------------------------------------- messages

MCallbackId MNodeMessage::addAttributeChangedCallback(MObject& node, MNodeAttrFunction function, void* clientData,
                                                      MStatus* status) {
    NodeImpl* n = mayastandin::nodeOf(node);
    if (n == nullptr || function == nullptr) {
        setStatus(status, MStatus::kInvalidParameter);
        return 0;
    }
    mayastandin::Application& a = mayastandin::app();
    // Ids come from a counter that only increases, so a removed id is not handed out again.
    const MCallbackId id = a.nextCallbackId++;
    a.callbacks[id] = {n, function, clientData};
    setStatus(status, MStatus::kSuccess);
    return id;
}

MStatus MMessage::removeCallback(MCallbackId id) {
    // erase returns the number removed. An unknown or already removed id gives kInvalidParameter.
    return mayastandin::app().callbacks.erase(id) ? MStatus::kSuccess : MStatus::kInvalidParameter;
}
