#pragma once

#include <maya/MPxSurfaceShadingNodeOverride.h>
#include <maya/MStatus.h>
#include <maya/MString.h>

namespace MHWRender {

class MDrawRegistry {
public:
    // The viewport uses the creator for nodes whose classification holds drawDbClassification.
    // Fails when the pair is already registered.
    static MStatus registerSurfaceShadingNodeOverrideCreator(const MString& drawDbClassification,
                                                             const MString& registrantId,
                                                             SurfaceShadingNodeOverrideCreator creator);
    static MStatus deregisterShadingNodeOverrideCreator(const MString& drawDbClassification,
                                                        const MString& registrantId);
};

} // namespace MHWRender
