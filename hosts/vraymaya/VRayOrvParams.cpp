/*
 * Describes each plug-in's parameters as constant rows and registers them through one dispatch on
 * the row's type. Rows shared by both plug-ins are defined once and listed in each table, and
 * static_asserts pin the length of each table. Each row fills only the default field that its type
 * reads.
 */
#include "VRayOrvParams.h"

#include <vray/ids.h>

#include <cstddef>

namespace {

using VUtils::ParamType;

// What the renderer passes through unchanged with every parameter.
constexpr int kParamExtra = -1;

// Only one default field is read per row, chosen by type; Plugin rows read neither.
struct ParamRow {
    const char* name;
    ParamType type;
    const char* defaultText;  // String
    float defaultNumber;      // Float; Int and Bool as whole numbers
    const char* description;
    const char* uiGuides;     // null: none
};

constexpr ParamRow kFilename{"filename", ParamType::String, "", 0.0f, "Orv filename", nullptr};
constexpr ParamRow kTexUnitSize{"texunitsize", ParamType::Float, nullptr, 1.0f, "UV Unit Size in MM",
                                "minValue=(0), maxValue=(1000)"};
constexpr ParamRow kFlip{"flip", ParamType::Bool, nullptr, 0.0f, "Flip (vertical)", nullptr};
constexpr ParamRow kWorldUnitSize{"worldunitsize", ParamType::Float, nullptr, 1.0f, "World Unit Size in MM",
                                  "minValue=(0.001), maxValue=(1000)"};
// The default 2 matches reflectSubdivsParam's initial value, and minValue=(1) matches
// kMinReflectSubdivs in the surface plug-in.
constexpr ParamRow kReflectSubdivs{"reflect_subdivs", ParamType::Int, nullptr, 2.0f,
                                   "Subdivs for sampling reflections when local subdivs are enabled",
                                   "quantityType=(localSubdivs), minValue=(1)"};
constexpr ParamRow kUvwgenNode{"uvwgen_node", ParamType::Plugin, nullptr, 0.0f, "The uvw generator for the texture",
                               "gpuSupport=(none)"};
constexpr ParamRow kCacheDecoder{"cache_decoder", ParamType::Bool, nullptr, 0.0f, "Cache Orv texture data", nullptr};
constexpr ParamRow kDeactivateAlpha{"deactivate_alpha", ParamType::Bool, nullptr, 0.0f,
                                    "Deactivate the alpha-map (if present)", nullptr};
constexpr ParamRow kMaterialIndex{"material_index", ParamType::Int, nullptr, 0.0f, "Material index in the file",
                                  nullptr};
constexpr ParamRow kRepresentationIndex{"representation_index", ParamType::Int, nullptr, -1.0f,
                                        "Representation index in the material", nullptr};
constexpr ParamRow kTextureId{"texture_id", ParamType::Int, nullptr, 0.0f, "Texture id in the file", nullptr};
// Same name and default as the next row, differing only in description; each table takes one of
// the two.
constexpr ParamRow kMtlColorSpace{"color_space", ParamType::String, "sRGB,E", 0.0f, "Color space primaries", nullptr};
constexpr ParamRow kTextureColorSpace{"color_space", ParamType::String, "sRGB,E", 0.0f, "Color space", nullptr};

// Order in a table is the order of registration.
constexpr ParamRow kMtlSurfaceParams[] = {
    kFilename,     kTexUnitSize,     kFlip,          kWorldUnitSize,       kReflectSubdivs, kUvwgenNode,
    kCacheDecoder, kDeactivateAlpha, kMaterialIndex, kRepresentationIndex, kMtlColorSpace,
};
// Adding or removing a row fails to compile until the count is updated.
static_assert(sizeof(kMtlSurfaceParams) / sizeof(ParamRow) == 11, "VRayOrvMtlSurface has 11 parameters");

constexpr ParamRow kTextureParams[] = {
    kFilename,      kTexUnitSize,         kFlip,      kUvwgenNode,        kCacheDecoder,
    kMaterialIndex, kRepresentationIndex, kTextureId, kTextureColorSpace,
};
static_assert(sizeof(kTextureParams) / sizeof(ParamRow) == 9, "VRayOrvTexture has 9 parameters");

void addParam(VUtils::VRayParameterListDesc& params, const ParamRow& row) {
    switch (row.type) {
    case ParamType::String:
        params.addParamString(row.name, row.defaultText, kParamExtra, row.description, row.uiGuides);
        break;
    case ParamType::Float:
        params.addParamFloat(row.name, row.defaultNumber, kParamExtra, row.description, row.uiGuides);
        break;
    case ParamType::Bool:
        // Any nonzero number makes a true default.
        params.addParamBool(row.name, row.defaultNumber != 0.0f, kParamExtra, row.description, row.uiGuides);
        break;
    case ParamType::Int:
        // The cast truncates toward zero; whole-number defaults such as 2.0 and -1.0 convert
        // exactly.
        params.addParamInt(row.name, static_cast<int>(row.defaultNumber), kParamExtra, row.description, row.uiGuides);
        break;
    case ParamType::Plugin:
        // The interface the connected plug-in must offer stands in place of a default.
        params.addParamPlugin(row.name, VUtils::UVW_GENERATOR_INTERFACE_ID, kParamExtra, row.description,
                              row.uiGuides);
        break;
    }
}

// The array reference keeps N, so the loop covers every row without a size argument.
template <std::size_t N>
void addParams(VUtils::VRayParameterListDesc& params, const ParamRow (&rows)[N]) {
    for (const ParamRow& row : rows) addParam(params, row);
}

} // namespace

// Called while a descriptor's description is built; a throw from an addition propagates to the
// caller, which catches it.
void buildMtlSurfaceParams(VUtils::VRayParameterListDesc& params) { addParams(params, kMtlSurfaceParams); }

void buildTextureParams(VUtils::VRayParameterListDesc& params) { addParams(params, kTextureParams); }
