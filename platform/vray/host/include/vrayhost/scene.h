// The render host's small scenes: analytic shapes, a pinhole camera, lights and an environment.
#pragma once

#include <vrayhost/sampling.h>

#include <cstdint>
#include <string>
#include <vector>

namespace VUtils {
class BSDFInterface;
}

namespace vrayhost {

enum class ShapeKind { Sphere, Plane, Patch };

struct Shape {
    ShapeKind kind = ShapeKind::Sphere;
    Vector3f center;          // sphere centre, plane point, patch centre
    float radius = 1.0f;      // sphere
    Vector3f axisU, axisV;    // patch half-extent vectors; plane in-plane axes
    Vector3f normal;          // plane and patch (unit)
    int material = -1;        // index into Scene::materials; -1 for lights
    int light = -1;           // index into Scene::sphereLights when the shape emits
};

struct Hit {
    float t = 0.0f;
    Vector3f point;
    Vector3f normal;          // outward normal of the shape, never flipped
    Vector3f uvw, dPdu, dPdv;
    int shape = -1;
};

struct Camera {
    Vector3f position{0.0f, -5.0f, 1.0f};
    Vector3f target{0.0f, 0.0f, 0.5f};
    Vector3f up{0.0f, 0.0f, 1.0f};
    float verticalFovDeg = 40.0f;
};

struct DirectionalLight {
    Vector3f towardsLight{0.0f, 0.0f, 1.0f};   // unit
    Color3f irradiance{1.0f};                  // on a surface facing the light
};

struct SphereLight {
    Vector3f center;
    float radius = 1.0f;
    Color3f radiance{1.0f};
};

struct Environment {
    enum class Kind { None, Constant, Gradient } kind = Kind::None;
    Color3f zenith{1.0f};    // constant colour, or the colour straight up
    Color3f nadir{1.0f};     // the colour straight down (gradient)
    Color3f radiance(const Vector3f& dir) const;
};

struct LightSample {
    Vector3f dir;                 // towards the light, unit
    float distance = 0.0f;        // to the emitting point (infinite lights: a large value)
    Color3f radiance;             // radiance (irradiance for delta lights)
    float pdf = 0.0f;             // solid-angle density; unused for delta lights
    bool delta = false;
    int shape = -1;               // the emitting shape, which must not shadow itself
};

class Scene {
public:
    Camera camera;
    std::vector<Shape> shapes;
    std::vector<VUtils::BSDFInterface*> materials;   // borrowed
    std::vector<DirectionalLight> directionalLights;
    std::vector<SphereLight> sphereLights;
    Environment environment;

    int addMaterial(VUtils::BSDFInterface* material);
    void addSphere(const Vector3f& center, float radius, int material);
    void addPlane(const Vector3f& point, const Vector3f& normal, int material);
    void addPatch(const Vector3f& center, const Vector3f& halfU, const Vector3f& halfV, int material);
    void addSphereLight(const Vector3f& center, float radius, const Color3f& radiance);
    void addDirectionalLight(const Vector3f& towardsLight, const Color3f& irradiance);

    // Nearest hit with t in (tMin, tMax); `skipShape` is ignored (shadow rays towards it).
    bool intersect(const Vector3f& origin, const Vector3f& dir, float tMin, float tMax, Hit& hit,
                   int skipShape = -1) const;
    bool occluded(const Vector3f& origin, const Vector3f& dir, float distance, int skipShape) const;

    // Light sources in a fixed order: directional lights, sphere lights, then the environment.
    int lightCount() const;
    // `normal` is the geometric normal on the side being lit, or zero at a point in a medium:
    // the environment is sampled cosine-weighted about it (uniformly over the sphere for zero).
    bool sampleLight(int index, const Vector3f& point, const Vector3f& normal, float u1, float u2,
                     LightSample& out) const;
    float environmentPdf(const Vector3f& dir, const Vector3f& normal) const;
    // Solid-angle density with which sampleLight would draw `dir` from `point` towards sphere light i.
    float sphereLightPdf(int light, const Vector3f& point) const;
    bool isEnvironmentLight(int index) const;
};

// A white Lambert furnace: the material on a sphere alone under a constant white environment.
Scene furnaceScene(VUtils::BSDFInterface* material, const Color3f& environment = Color3f(1.0f));
// A sphere on a ground plane, lit by a sphere light, a directional light and a gradient sky.
Scene sphereOnPlaneScene(VUtils::BSDFInterface* sphereMaterial, VUtils::BSDFInterface* groundMaterial);
// A square patch facing the camera straight on, filling the view (for tests of flat shading).
Scene flatPatchScene(VUtils::BSDFInterface* material, const Color3f& environment = Color3f(1.0f));

} // namespace vrayhost
