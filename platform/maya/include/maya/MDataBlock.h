/*
 * Hands one node's compute its values as input or output handles, looked up either by attribute
 * object or by plug.
 */
#pragma once

#include <maya/MDataHandle.h>
#include <maya/MObject.h>
#include <maya/MPlug.h>
#include <maya/MStatus.h>

// The values of one node, handed to its compute.
class MDataBlock {
public:
    explicit MDataBlock(mayastandin::NodeImpl* node) : node_(node) {}
    MDataHandle inputValue(const MObject& attribute, MStatus* status = nullptr);
    MDataHandle inputValue(const MPlug& plug, MStatus* status = nullptr);
    MDataHandle outputValue(const MObject& attribute, MStatus* status = nullptr);
    MDataHandle outputValue(const MPlug& plug, MStatus* status = nullptr);
    MStatus setClean(const MPlug& plug);

private:
    // A raw pointer, so the block does not keep its node alive.
    mayastandin::NodeImpl* node_;
};
