// Interface and plug-in ids of the renderer. Ids are 64-bit so that every published value fits.
#pragma once

#include <cstdint>

namespace VUtils {

using InterfaceID = uint64_t;
using PluginID = uint64_t;

constexpr InterfaceID EXT_VRAY_PLUGIN = 0x7776ffff;          // 2004287487
constexpr InterfaceID EXT_BSDF = 0x77770020;                 // 2004287520
constexpr InterfaceID EXT_TEXTURE = 0x77780002;              // 2004353026
constexpr InterfaceID EXT_VRAY_VOLUME = 0x2022042610ull;
constexpr InterfaceID UVW_GENERATOR_INTERFACE_ID = 2014021801;
// UVW derivatives offered by the per-hit surface object (IntersectionData::surface).
constexpr InterfaceID UVW_DERIVATIVES_INTERFACE_ID = 0x77780010;
constexpr InterfaceID PLUGIN_HOST_INTERFACE_ID = 2022030901;
constexpr InterfaceID PLUGIN_LIB_VERSION_INFO_INTERFACE_ID = 2022030201;
// The renderer's material interface of a host material, asked for by number in the 3D application.
constexpr InterfaceID VRENDER_MTL_INTERFACE_ID = 0x13072005;
// Interface id of a plug-in parameter object.
constexpr InterfaceID EXT_PLUGIN_PARAMETER = 0x77760100;

} // namespace VUtils
