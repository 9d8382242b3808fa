// Names and ids under which the plug-in registers itself. Scenes store the type id: never
// change it.
#pragma once

#include <maya/MTypeId.h>

namespace orvmaya {

constexpr unsigned int kNodeTypeIdValue = 1161299;
static_assert(kNodeTypeIdValue == 0x11b853, "the id that scenes store");

constexpr const char* kNodeTypeName = "OrvMaterial";
constexpr const char* kDrawClassification = "drawdb/shader/surface/Lumeq";
// The drawdb entry must equal kDrawClassification: that is how the viewport finds the override.
constexpr const char* kNodeClassification =
    "shader/surface/utility/:texture/2d:rendernode/vray/shader/surface/utility/:drawdb/shader/surface/Lumeq"
    ":swatch/VRayMtlSwatchGen";
constexpr const char* kPluginVendor = "Lumeq";
constexpr const char* kPluginVersion = "1.5.0.28402";
constexpr const char* kRequiredApiVersion = "Any";
constexpr const char* kMaterialsCommandName = "getOrvMaterials";
constexpr const char* kRepresentationsCommandName = "getOrvRepresentations";
// The node and the viewport override always decode in this space, whatever colSpace says.
constexpr const char* kPreviewColorSpace = "sRGB,E";

inline MTypeId nodeTypeId() { return MTypeId(kNodeTypeIdValue); }

} // namespace orvmaya

#define ORV_MATERIAL_NODE_TYPE_ID (::orvmaya::nodeTypeId())
