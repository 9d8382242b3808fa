/*
 * Binds one node to one of its attributes so that a compute can read the attribute's value through
 * typed getters and write it through setters; float2 and float3 name fixed-size float arrays.
 */
#pragma once

#include <maya/MFloatVector.h>
#include <maya/MString.h>

namespace mayastandin {
struct AttributeImpl;
struct NodeImpl;
}

typedef float float2[2];
typedef float float3[3];

// One value of a node during compute.
class MDataHandle {
public:
    MDataHandle() = default;
    MDataHandle(mayastandin::NodeImpl* node, mayastandin::AttributeImpl* attribute) : node_(node), attribute_(attribute) {}

    // A default-constructed handle is null, and so is any handle with either pointer null.
    bool isNull() const { return node_ == nullptr || attribute_ == nullptr; }
    bool asBool() const;
    int asInt() const;
    short asShort() const;
    float asFloat() const;
    double asDouble() const;
    // Unlike the const getters, these two return a writable reference to an array.
    float2& asFloat2();
    float3& asFloat3();
    MFloatVector asFloatVector() const;
    MString asString() const;

    void set(bool value);
    void set(int value);
    void set(double value);
    void set(const MString& value);
    void set2Float(float a, float b);
    void set3Float(float a, float b, float c);
    void setClean();

private:
    mayastandin::NodeImpl* node_ = nullptr;
    mayastandin::AttributeImpl* attribute_ = nullptr;
};
