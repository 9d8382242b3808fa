#pragma once

#include <maya/MFnAttribute.h>
#include <maya/MFnData.h>

class MFnTypedAttribute : public MFnAttribute {
public:
    MFnTypedAttribute() = default;
    // defaultData: string data made with MFnStringData, or the null object for an empty default.
    MObject create(const MString& longName, const MString& shortName, MFnData::Type type,
                   const MObject& defaultData = MObject::kNullObj, MStatus* status = nullptr);
};
