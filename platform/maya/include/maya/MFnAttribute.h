// Function set over an attribute object: the flags every attribute kind shares.
#pragma once

#include <maya/MObject.h>
#include <maya/MStatus.h>
#include <maya/MString.h>

namespace mayastandin {
struct AttributeImpl;
}

class MFnAttribute {
public:
    MFnAttribute() = default;
    explicit MFnAttribute(const MObject& attribute, MStatus* status = nullptr);
    virtual ~MFnAttribute() = default;

    MStatus setObject(const MObject& attribute);
    MObject object() const { return object_; }

    MStatus setKeyable(bool state);
    MStatus setStorable(bool state);
    MStatus setReadable(bool state);
    MStatus setWritable(bool state);
    MStatus setHidden(bool state);
    bool isKeyable() const;
    bool isStorable() const;
    bool isReadable() const;
    bool isWritable() const;
    bool isHidden() const;
    MString name() const;
    MString shortName() const;

protected:
    mayastandin::AttributeImpl* attribute() const;
    // Starts a new attribute and attaches this function set to it.
    MObject adopt(std::shared_ptr<mayastandin::ObjectImpl> impl);

    MObject object_;
};
