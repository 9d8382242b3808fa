// Type ids of the library's two plug-ins. Scene descriptions refer to them: never change them.
#pragma once

#include <vray/ids.h>

constexpr VUtils::PluginID ORV_MTL_SURFACE_PLUGIN_ID = 0xffff6b9c47273a36ull;
constexpr VUtils::PluginID ORV_TEXTURE_PLUGIN_ID = ORV_MTL_SURFACE_PLUGIN_ID + 1;
static_assert(ORV_TEXTURE_PLUGIN_ID == 0xffff6b9c47273a37ull, "the texture's id follows the material's");
