// Renders a material of the application with the render host, the way the renderer does inside
// the application: renderStart with the render host as renderer (its thread count), a BSDF per
// shading point through the material's renderer interface from the render threads, every call
// inside an application shading context that carries the renderer's context, renderFinish.
#pragma once

#include <maxhost/pluginmodule.h>
#include <maxsdk/mtl.h>
#include <vray/log.h>
#include <vray/plugin.h>
#include <vray/vrendermtl.h>
#include <vrayhost/renderhost.h>
#include <vrayhost/scenefile.h>

#include <string>

#include <vector>

namespace maxhost {

// True when `module` is built for the renderer version of this host: the renderer interfaces
// of a module built for another one have other virtual tables, and calling them crashes. False
// with a reason otherwise.
bool builtForThisRenderer(const PluginModule& module, std::string& error);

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

// The plug-in of a scene file that an application material replaces: its type and the
// parameters the scene gives it, in order.
struct ReplacedPlugin {
    std::string path;   // of the scene file, for messages
    std::string name;
    std::string type;
    int line = 0;
    std::vector<vrayhost::SceneDescription::Param> params;
};

// Takes the plug-in named `name` and its parameters out of `scene`, so that building the scene
// needs no library for it. False with a reason when the scene has no such plug-in.
bool takePlugin(vrayhost::SceneDescription& scene, const std::string& name, ReplacedPlugin& out, std::string& error);

// Gives the application's "Orv Material" what the scene gives the renderer plug-in library's
// "VRayOrvMtlSurface": the parameters the two share by meaning, by their names in the material's
// block. `filename` and `material_index` are the caller's. `uvwgen_node` is not a material
// parameter in the application, where the object's map channel carries the coordinates: its
// value comes back in `uvwgenName` ("" when none). False with a reason naming the scene line.
bool applyPluginParameters(Mtl* material, const ReplacedPlugin& plugin, std::string& uvwgenName, std::string& error);

// The scene (already without the replaced plug-in) rendered with `material` on every object
// whose material is `materialName`, its map channels given by the scene's UVW generator plug-in
// `uvwgenName` ("": the hit's own coordinates), everything else as the scene says. The scene's
// `library` lines are not loaded. Throws std::invalid_argument when the material offers no
// renderer interface or the scene cannot be built, and what the render host throws.
vrayhost::RenderResult renderMaterialInScene(Mtl* material, const vrayhost::SceneDescription& scene,
                                             const std::string& materialName, const std::string& uvwgenName,
                                             VUtils::LogSink* log = nullptr);

} // namespace maxhost
