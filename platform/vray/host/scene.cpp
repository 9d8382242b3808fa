/*
 * Keeps a scene as flat lists of shapes, materials and lights, and answers ray and light-sampling
 * queries over them by brute force. The builders only append, and a shape's material and light
 * fields are indices into materials and sphereLights. intersect tests every shape and keeps the
 * nearest hit. sampleLight and lightCount treat all lights as one index range: directional lights
 * first, then sphere lights, then the environment as the last index when its kind is not None.
 * Three preset scenes at the end assemble small setups from these builders.
 */
#include <vrayhost/scene.h>

#include <algorithm>
#include <cmath>

namespace vrayhost {

using VUtils::simd::cross;
using VUtils::simd::dot;
using VUtils::simd::length;
using VUtils::simd::normalize;

Color3f Environment::radiance(const Vector3f& dir) const {
    switch (kind) {
    case Kind::None: return Color3f(0.0f);
    case Kind::Constant: return zenith;
    case Kind::Gradient: {
        // Maps dir.z from [-1, 1] to s in [0, 1]. Straight up (z = 1) gives zenith, straight down
        // gives nadir, and a horizontal direction gives their average. The clamp keeps non-unit
        // directions in range.
        const float s = std::fmin(1.0f, std::fmax(0.0f, 0.5f * (dir.z + 1.0f)));
        return nadir * (1.0f - s) + zenith * s;
    }
    }
    // Reached only for a kind value outside the listed enumerators.
    return Color3f(0.0f);
}

int Scene::addMaterial(VUtils::BSDFInterface* material) {
    materials.push_back(material);
    // The index is the material's position in materials, so it stays valid because materials are
    // only ever appended.
    return int(materials.size()) - 1;
}

void Scene::addSphere(const Vector3f& center, float radius, int material) {
    Shape s;
    s.kind = ShapeKind::Sphere;
    s.center = center;
    s.radius = radius;
    s.material = material;
    shapes.push_back(s);
}

void Scene::addPlane(const Vector3f& point, const Vector3f& normal, int material) {
    Shape s;
    s.kind = ShapeKind::Plane;
    s.center = point;
    // A Frame built from the unit normal supplies the two tangent axes. hitPlanar projects onto
    // them to get unbounded (u, v) in world units.
    s.normal = normalize(normal);
    const Frame f(s.normal);
    s.axisU = f.t;
    s.axisV = f.b;
    s.material = material;
    shapes.push_back(s);
}

void Scene::addPatch(const Vector3f& center, const Vector3f& halfU, const Vector3f& halfV, int material) {
    Shape s;
    s.kind = ShapeKind::Patch;
    s.center = center;
    // halfU and halfV are half-extents, so the patch spans center ± halfU ± halfV. Their cross
    // product sets the normal, so swapping them flips it.
    s.axisU = halfU;
    s.axisV = halfV;
    s.normal = normalize(cross(halfU, halfV));
    s.material = material;
    shapes.push_back(s);
}

void Scene::addSphereLight(const Vector3f& center, float radius, const Color3f& radiance) {
    // The light is also entered as a sphere shape whose light field points back at it, so rays can
    // hit it. That shape's material is left at the Shape default.
    sphereLights.push_back({center, radius, radiance});
    Shape s;
    s.kind = ShapeKind::Sphere;
    s.center = center;
    s.radius = radius;
    s.light = int(sphereLights.size()) - 1;
    shapes.push_back(s);
}

void Scene::addDirectionalLight(const Vector3f& towardsLight, const Color3f& irradiance) {
    // Stored normalized and pointing from the scene towards the light.
    directionalLights.push_back({normalize(towardsLight), irradiance});
}

namespace {

bool hitSphere(const Shape& s, const Vector3f& o, const Vector3f& d, float tMin, float tMax, Hit& hit) {
    const Vector3f oc = o - s.center;
    // Assumes d is unit length, so the quadratic's a term is 1 and t = -b ± sqrt(b² - c). Example:
    // o = (0,0,-3), d = (0,0,1), r = 1 gives b = -3, c = 8, disc = 1, so t = 2 or 4.
    const float b = dot(oc, d);
    const float c = dot(oc, oc) - s.radius * s.radius;
    const float disc = b * b - c;
    if (disc < 0.0f) return false;
    const float root = std::sqrt(disc);
    float t = -b - root;
    // The nearer root is preferred. If it lies outside (tMin, tMax), for instance when the origin
    // is inside the sphere, the far root is tried instead.
    if (t <= tMin || t >= tMax) {
        t = -b + root;
        if (t <= tMin || t >= tMax) return false;
    }
    hit.t = t;
    hit.point = o + d * t;
    hit.normal = normalize(hit.point - s.center);
    const Vector3f& n = hit.normal;
    const float phi = std::atan2(n.y, n.x);
    const float theta = std::acos(std::fmax(-1.0f, std::fmin(1.0f, n.z)));
    // u = (phi + π) / 2π runs around the z axis. v = theta / π runs from 0 at the +z pole to 1 at
    // the -z pole.
    hit.uvw = Vector3f((phi + kPi) / kTwoPi, theta / kPi, 0.0f);
    // dPdu is the tangent of increasing phi scaled by 2π·radius, which matches the derivative of
    // position with respect to u. dPdv is taken perpendicular to it through the cross product with
    // the normal.
    hit.dPdu = Vector3f(-n.y, n.x, 0.0f) * (kTwoPi * s.radius);
    hit.dPdv = cross(hit.dPdu, n);
    return true;
}

bool hitPlanar(const Shape& s, const Vector3f& o, const Vector3f& d, float tMin, float tMax, Hit& hit) {
    const float denom = dot(d, s.normal);
    // Rays almost parallel to the plane count as misses, which avoids dividing by a near-zero
    // denominator.
    if (std::fabs(denom) < 1e-12f) return false;
    const float t = dot(s.center - o, s.normal) / denom;
    // Written negated so that a NaN t is rejected too.
    if (!(t > tMin && t < tMax)) return false;
    const Vector3f p = o + d * t;
    const Vector3f rel = p - s.center;
    float u, v;
    if (s.kind == ShapeKind::Patch) {
        // Projects onto each half-axis in units of its length, so u lies in [-1, 1] inside the
        // patch and is then remapped to [0, 1]. dPdu doubles the half-axis to match that remap.
        // Example: halfU = (1,0,0) and rel.x = 0.5 give u = 0.5, then 0.75.
        u = dot(rel, s.axisU) / lengthSqr(s.axisU);
        v = dot(rel, s.axisV) / lengthSqr(s.axisV);
        if (std::fabs(u) > 1.0f || std::fabs(v) > 1.0f) return false;
        u = 0.5f * (u + 1.0f);
        v = 0.5f * (v + 1.0f);
        hit.dPdu = s.axisU * 2.0f;
        hit.dPdv = s.axisV * 2.0f;
    } else {
        // Infinite planes use world-unit coordinates along the Frame axes, without bounds.
        u = dot(rel, s.axisU);
        v = dot(rel, s.axisV);
        hit.dPdu = s.axisU;
        hit.dPdv = s.axisV;
    }
    hit.t = t;
    hit.point = p;
    hit.normal = s.normal;
    hit.uvw = Vector3f(u, v, 0.0f);
    return true;
}

} // namespace

bool Scene::intersect(const Vector3f& origin, const Vector3f& dir, float tMin, float tMax, Hit& hit,
                      int skipShape) const {
    bool found = false;
    for (size_t i = 0; i < shapes.size(); ++i) {
        // skipShape lets a ray leaving a surface ignore that surface. A value that is not a shape
        // index, such as -1, tests every shape.
        if (int(i) == skipShape) continue;
        const Shape& s = shapes[i];
        Hit h;
        const bool ok = s.kind == ShapeKind::Sphere ? hitSphere(s, origin, dir, tMin, tMax, h)
                                                    : hitPlanar(s, origin, dir, tMin, tMax, h);
        if (ok) {
            // Shrinking tMax means later shapes count only if they are nearer, so hit ends up as
            // the closest one.
            tMax = h.t;
            h.shape = int(i);
            hit = h;
            found = true;
        }
    }
    return found;
}

// Counts any hit in (0, distance). A sphere light's own shape also counts unless it is skipped or
// lies beyond distance.
bool Scene::occluded(const Vector3f& origin, const Vector3f& dir, float distance, int skipShape) const {
    Hit h;
    return intersect(origin, dir, 0.0f, distance, h, skipShape);
}

int Scene::lightCount() const {
    // The environment adds one light only when its kind is not None, and it takes the last index.
    return int(directionalLights.size() + sphereLights.size()) + (environment.kind != Environment::Kind::None ? 1 : 0);
}

bool Scene::isEnvironmentLight(int index) const {
    return environment.kind != Environment::Kind::None && index == lightCount() - 1;
}

float Scene::sphereLightPdf(int light, const Vector3f& point) const {
    const SphereLight& l = sphereLights[size_t(light)];
    const float d2 = lengthSqr(l.center - point);
    const float r2 = l.radius * l.radius;
    if (d2 <= r2) return 0.0f;   // inside the light: it is not sampled from there
    // This is the solid-angle pdf of uniform sampling within the cone the sphere subtends, with
    // cosThetaMax = sqrt(1 - r²/d²). Example: r = 1 and d = 2 give cosThetaMax ≈ 0.866.
    return conePdf(std::sqrt(std::fmax(0.0f, 1.0f - r2 / d2)));
}

float Scene::environmentPdf(const Vector3f& dir, const Vector3f& normal) const {
    if (environment.kind == Environment::Kind::None) return 0.0f;
    // A zero normal selects uniform sphere sampling, as sampleLight does. Otherwise the pdf is the
    // cosine-weighted hemisphere value cos/π, which is zero below the surface.
    if (lengthSqr(normal) == 0.0f) return kUniformSpherePdf;
    return std::fmax(0.0f, dot(dir, normal)) / kPi;
}

bool Scene::sampleLight(int index, const Vector3f& point, const Vector3f& normal, float u1, float u2,
                        LightSample& out) const {
    const int nDir = int(directionalLights.size());
    const int nSphere = int(sphereLights.size());
    if (index < 0) return false;
    if (index < nDir) {
        const DirectionalLight& l = directionalLights[size_t(index)];
        out.dir = l.towardsLight;
        out.distance = 1e30f;
        out.radiance = l.irradiance;
        // A pdf of 0 together with delta = true marks a light that is reachable only by sampling
        // it. The radiance field carries the light's irradiance.
        out.pdf = 0.0f;
        out.delta = true;
        out.shape = -1;
        return true;
    }
    // Shifts index into the sphere-light range; the same shift is repeated below for the
    // environment.
    index -= nDir;
    if (index < nSphere) {
        const SphereLight& l = sphereLights[size_t(index)];
        const Vector3f toCenter = l.center - point;
        const float d2 = lengthSqr(toCenter);
        const float r2 = l.radius * l.radius;
        // Points inside the light are not sampled, matching the zero returned by sphereLightPdf.
        if (d2 <= r2) return false;
        const float dist = std::sqrt(d2);
        const float cosThetaMax = std::sqrt(std::fmax(0.0f, 1.0f - r2 / d2));
        const Frame f(toCenter / dist);
        out.dir = normalize(f.toWorld(sampleCone(u1, u2, cosThetaMax)));
        // Distance to the near side of the sphere along the sampled direction.
        const float b = dot(toCenter, out.dir);
        const float disc = std::fmax(0.0f, b * b - (d2 - r2));
        // This is the near root of the ray–sphere quadratic. disc is clamped at 0 so rounding at
        // the cone's edge cannot produce a NaN.
        out.distance = b - std::sqrt(disc);
        out.radiance = l.radiance;
        out.pdf = conePdf(cosThetaMax);
        out.delta = false;
        // Takes the last shape whose light field equals this sphere-light index; addSphereLight
        // creates one such shape per light. If no shape matches, out.shape keeps its previous
        // value.
        for (size_t i = 0; i < shapes.size(); ++i)
            if (shapes[i].light == index) out.shape = int(i);
        return out.pdf > 0.0f;
    }
    index -= nSphere;
    if (index == 0 && environment.kind != Environment::Kind::None) {
        if (lengthSqr(normal) == 0.0f) {
            out.dir = sampleUniformSphere(u1, u2);
        } else {
            out.dir = normalize(Frame(normal).toWorld(sampleCosineHemisphere(u1, u2)));
        }
        out.distance = 1e30f;
        out.radiance = environment.radiance(out.dir);
        out.pdf = environmentPdf(out.dir, normal);
        // With a normal given, directions at or below the horizon get pdf 0 and the sample is
        // rejected.
        if (!(out.pdf > 0.0f)) return false;
        out.delta = false;
        out.shape = -1;
        return true;
    }
    return false;
}

// Builds a single unit sphere at the origin, lit only by a constant environment and viewed from 4
// units along -y.
Scene furnaceScene(VUtils::BSDFInterface* material, const Color3f& environment) {
    Scene s;
    const int m = s.addMaterial(material);
    s.addSphere(Vector3f(0.0f, 0.0f, 0.0f), 1.0f, m);
    s.environment.kind = Environment::Kind::Constant;
    s.environment.zenith = environment;
    s.camera.position = Vector3f(0.0f, -4.0f, 0.0f);
    s.camera.target = Vector3f(0.0f, 0.0f, 0.0f);
    s.camera.verticalFovDeg = 32.0f;
    return s;
}

Scene sphereOnPlaneScene(VUtils::BSDFInterface* sphereMaterial, VUtils::BSDFInterface* groundMaterial) {
    Scene s;
    const int ms = s.addMaterial(sphereMaterial);
    const int mg = s.addMaterial(groundMaterial);
    s.addSphere(Vector3f(0.0f, 0.0f, 1.0f), 1.0f, ms);
    s.addPlane(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 1.0f), mg);
    s.addSphereLight(Vector3f(2.5f, -2.0f, 4.0f), 0.75f, Color3f(6.0f));
    s.addDirectionalLight(Vector3f(-1.0f, -0.5f, 1.5f), Color3f(0.8f, 0.75f, 0.7f));
    s.environment.kind = Environment::Kind::Gradient;
    s.environment.zenith = Color3f(0.35f, 0.45f, 0.7f);
    s.environment.nadir = Color3f(0.1f, 0.1f, 0.1f);
    s.camera.position = Vector3f(0.0f, -6.0f, 2.5f);
    s.camera.target = Vector3f(0.0f, 0.0f, 0.8f);
    s.camera.verticalFovDeg = 38.0f;
    return s;
}

Scene flatPatchScene(VUtils::BSDFInterface* material, const Color3f& environment) {
    Scene s;
    const int m = s.addMaterial(material);
    // The patch is 2×2 in the z = 0 plane and faces +z, since x × y = z. It is seen straight down
    // from z = 3, and because the view runs along -z, up is given explicitly as +y.
    s.addPatch(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f), m);
    s.environment.kind = Environment::Kind::Constant;
    s.environment.zenith = environment;
    s.camera.position = Vector3f(0.0f, 0.0f, 3.0f);
    s.camera.target = Vector3f(0.0f, 0.0f, 0.0f);
    s.camera.up = Vector3f(0.0f, 1.0f, 0.0f);
    s.camera.verticalFovDeg = 30.0f;   // the patch covers the whole view
    return s;
}

} // namespace vrayhost
