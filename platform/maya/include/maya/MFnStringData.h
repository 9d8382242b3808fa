/*
 * Wraps text as a data object, such as a typed attribute's string default.
 */
#pragma once

#include <maya/MObject.h>
#include <maya/MStatus.h>
#include <maya/MString.h>

class MFnStringData {
public:
    MObject create(const MString& text, MStatus* status = nullptr);
    MString string() const;

private:
    MObject object_;
};
