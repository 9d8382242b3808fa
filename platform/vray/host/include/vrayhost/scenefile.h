// Scene files of the render host: a plain text description of plug-ins and their parameters,
// host materials, objects, camera, lights and render settings (format in platform/vray/README.md).
// Reading checks the text alone; building makes the plug-ins and the scene through a
// PluginManager. Every error names the file and the line.
#pragma once

#include <vrayhost/renderhost.h>
#include <vrayhost/scene.h>

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vrayhost {

class PluginManager;

struct SceneDescription {
    struct Param {
        int line = 0;          // 0: from the command line
        std::string plugin;    // instance name
        std::string name;
        std::string value;
    };
    struct Plugin {
        int line = 0;
        std::string name;
        std::string type;
    };
    struct Lambert {
        int line = 0;
        std::string name;
        Color3f albedo{0.5f};
    };
    struct Object {
        int line = 0;
        ShapeKind kind = ShapeKind::Sphere;
        Vector3f center;                      // sphere, patch; plane point
        float radius = 1.0f;                  // sphere
        Vector3f normal{0.0f, 0.0f, 1.0f};    // plane
        Vector3f halfU{1.0f, 0.0f, 0.0f};     // patch half-extent vectors
        Vector3f halfV{0.0f, 1.0f, 0.0f};
        std::string material;                 // a plug-in with a BSDF or a lambert
        std::string texture;                  // patch only: a texture plug-in shown unlit
    };

    struct Library {
        int line = 0;   // of the library statement; 0: from the command line (--library)
        std::string path;
    };

    std::string path;   // for messages; "" when read from text
    std::vector<Library> libraries;
    std::vector<Plugin> plugins;
    std::vector<Param> params;   // in order; later ones win
    std::vector<Lambert> lamberts;
    std::vector<Object> objects;
    Camera camera;
    Environment environment;
    float environmentIntensity = 1.0f;
    std::vector<SphereLight> areaLights;   // radiance already scaled by intensity
    std::vector<DirectionalLight> directionalLights;
    RenderOptions options;
    float exposure = 0.0f;   // stops applied to the PNG only
    bool writeExr = false;
    std::string output = "render.png";

    SceneDescription();
};

// The longest line a scene may hold: a longer one is refused with its line number as soon as
// the reader has seen this many bytes of it, so a file of one huge line is never held whole.
constexpr size_t kMaxSceneLineBytes = size_t(1) << 20;

// Parses scene text; false with "<path>:<line>: <reason>" in `error`. `path` only names the
// source in messages.
bool parseSceneText(const std::string& text, const std::string& path, SceneDescription& out, std::string& error);
// The same from a file, which must be a regular file (a FIFO is refused, not waited on).
bool readSceneFile(const std::string& path, SceneDescription& out, std::string& error);

// Everything a built scene owns beside the plug-ins (which stay with the PluginManager).
struct BuiltScene {
    Scene scene;
    std::vector<std::unique_ptr<VUtils::VRayBSDF>> hostMaterials;
    // Plug-ins in the order they were made, then the host materials: what render() gets.
    std::vector<VUtils::VRayPluginInterface*> hooks;
};

// Materials the caller supplies by name, for objects whose `material` names no lambert or
// plug-in of the scene (a 3D application's material standing in for a plug-in).
using SuppliedMaterials = std::map<std::string, VUtils::BSDFInterface*>;

// Loads the description's libraries in order; false with a reason naming the line of the first
// that fails to load, or --library for one of the command line.
bool loadLibraries(const SceneDescription& desc, PluginManager& plugins, std::string& error);

// Loads the libraries (unless `skipLibraries`: the caller loaded its own), makes the plug-ins,
// sets their parameters and builds the scene; false with a reason naming the line on failure.
bool buildScene(const SceneDescription& desc, PluginManager& plugins, BuiltScene& out, std::string& error,
                bool skipLibraries = false, const SuppliedMaterials& supplied = {});

} // namespace vrayhost
