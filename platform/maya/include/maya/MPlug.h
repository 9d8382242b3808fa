// One attribute of one node. Reading an output evaluates it when it is dirty.
#pragma once

#include <maya/MObject.h>
#include <maya/MStatus.h>
#include <maya/MString.h>

namespace mayastandin {
struct AttributeImpl;
struct NodeImpl;
}

// Copies share the same node and attribute objects, since both are held as shared handles.
class MPlug {
public:
    MPlug() = default;
    MPlug(const MObject& node, const MObject& attribute);

    // A default plug, or one missing either object, is null.
    bool isNull() const { return node_.isNull() || attribute_.isNull(); }
    MObject node() const { return node_; }
    MObject attribute() const { return attribute_; }
    bool isChild() const;
    MPlug parent(MStatus* status = nullptr) const;
    MString partialName() const;
    MString name() const;

    // Compares the handles, not the values: two plugs on the same node and attribute are equal,
    // and so are two null plugs.
    bool operator==(const MPlug& other) const { return node_ == other.node_ && attribute_ == other.attribute_; }
    bool operator!=(const MPlug& other) const { return !(*this == other); }
    // True when this plug is the attribute's plug on its node.
    bool operator==(const MObject& attribute) const { return attribute_ == attribute; }
    bool operator!=(const MObject& attribute) const { return attribute_ != attribute; }

    // The getValue and setValue forms answer a status; the as forms below return the value and
    // report failure through the optional status pointer.
    MStatus getValue(bool& value) const;
    MStatus getValue(int& value) const;
    MStatus getValue(float& value) const;
    MStatus getValue(double& value) const;
    MStatus getValue(MString& value) const;
    MStatus setValue(bool value);
    MStatus setValue(int value);
    MStatus setValue(double value);
    MStatus setValue(const MString& value);

    int asInt(MStatus* status = nullptr) const;
    double asDouble(MStatus* status = nullptr) const;
    bool asBool(MStatus* status = nullptr) const;
    MString asString(MStatus* status = nullptr) const;

    mayastandin::NodeImpl* nodeImpl() const;
    mayastandin::AttributeImpl* attributeImpl() const;

private:
    MObject node_;
    MObject attribute_;
};
