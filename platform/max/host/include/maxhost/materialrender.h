// Renders a material of the application with the render host, the way the renderer does inside
// the application: renderStart with the render host as renderer (its thread count), a BSDF per
// shading point through the material's renderer interface from the render threads, every call
// inside an application shading context that carries the renderer's context, renderFinish.
#pragma once

#include <maxsdk/mtl.h>
#include <vray/log.h>
#include <vray/plugin.h>
#include <vray/vrendermtl.h>
#include <vrayhost/renderhost.h>

#include <vector>

namespace maxhost {

// The renderer interface an application material offers, or null.
VUtils::VRenderMtl* renderInterfaceOf(Mtl* material);

// The scene of the render host's "sphere" scene (a sphere over the ground, both with the
// material, a sphere light, a directional light and a sky gradient) rendered with `material`.
// `plugins` get the renderer's render and frame hooks around the material's. Throws
// std::invalid_argument when the material offers no renderer interface, and what the render
// host throws.
vrayhost::RenderResult renderMaterial(Mtl* material, const vrayhost::RenderOptions& options,
                                      VUtils::LogSink* log = nullptr,
                                      const std::vector<VUtils::VRayPluginInterface*>& plugins = {});

} // namespace maxhost
