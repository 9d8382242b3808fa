#pragma once

#include <maya/MObject.h>
#include <maya/MPlug.h>
#include <maya/MStatus.h>
#include <maya/MString.h>
#include <maya/MTypeId.h>

class MFnDependencyNode {
public:
    explicit MFnDependencyNode(const MObject& node, MStatus* status = nullptr);
    // By long or short attribute name; a null plug and kInvalidParameter when there is none.
    MPlug findPlug(const MString& attributeName, bool wantNetworkedPlug, MStatus* status = nullptr) const;
    MString name() const;
    MString typeName() const;
    MTypeId typeId() const;

private:
    MObject node_;
};
