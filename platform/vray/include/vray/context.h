// The shading context: one per ray being shaded. It carries the ray, the hit, the result and
// the services of the renderer (child rays, tracing, intersections, lights, sampling).
#pragma once

#include <vray/version.h>
#include <vray/lightingresults.h>
#include <vray/random.h>
#include <vray/settings.h>
#include <vray/simd.h>
#include <vray/volume.h>

#include <cstdint>
#include <thread>

namespace VUtils {

class BRDFSampler;
class PluginBase;
class RenderElementSet;
class SamplingDriver;
class VRayContext;

// Ray probability that marks a ray not drawn from a density (delta lights, mirrors, rays whose
// sampler sets none): such rays receive full emission, and W(p) = 1 for light probabilities.
constexpr float kDeltaRayProbability = 1e18f;

struct RayParams {
    simd::Vector3f origin;
    simd::Vector3f dir;
    simd::Vector3f viewDir;                 // second direction field; kept equal to dir
    uint64_t rayFlags = 0;
    int rayDepth = 0;                       // 0 for camera rays
    int rayKind = 0;                        // 0 camera; children take the kind they were spawned with
    float minDist = 0.0f;
    float maxDist = 1e18f;
    float rayProbability = kDeltaRayProbability;  // 2*pi times the density the direction was drawn with
    float invSelectProbability = 1.0f;      // 1 / probability of choosing this branch
    simd::Vector3f dPdx, dDdx, dPdy, dDdy;  // ray differentials (position, direction) per screen axis
    float travelled = 0.0f;                 // distance from the camera to the origin
    simd::Vector3f segmentStart;            // where the current medium segment started
    simd::Color3f weight{1.0f};             // weight given at spawn
    simd::Color3f filterWeight{1.0f};       // second weight colour
    simd::Color3f pathWeight{1.0f};         // product of the weights from the camera
    // Side of the surface the ray leaves from: the renderer offsets the origin along it, towards
    // the direction's side. Zero (a point inside a medium): no offset.
    simd::Vector3f spawnNormal;
    // Set by the renderer at spawn: the volume of the BSDF the ray leaves, entered when the ray
    // goes behind entryNormal (the surface's own normal).
    VRayVolume* entryVolume = nullptr;
    simd::Vector3f entryNormal;
    // Set by the renderer at spawn: the geometric normal of the surface the ray leaves, on the
    // viewer's side (zero for camera rays and points inside media). The renderer's light
    // sampling draws from that side, so it needs it to weigh emission the ray finds.
    simd::Vector3f originNormal;

    void setRayProbability(float p) { rayProbability = p; }
    void setDirection(const simd::Vector3f& d) { dir = viewDir = d; }
};

struct IntersectionData {
    bool hit = false;
    float wpointCoeff = 0.0f;               // distance along the ray
    simd::Vector3f point;                   // hit point (two fields, kept equal)
    simd::Vector3f wpoint;
    simd::Vector3f faceNormal;              // geometric normal of the primitive, never flipped
    simd::Vector3f uvw;                     // the host's surface coordinates
    simd::Vector3f dPdu, dPdv;              // their world derivatives
    int objectId = -1;
    int materialId = -1;
    PluginBase* surface = nullptr;          // per-hit surface object; may offer extra interfaces
    uint32_t flags = 0;
    uint32_t flags2 = 0;                    // second flag word (the context's light-list selection, media marks)

    simd::Vector3f getNormal() const { return faceNormal; }
    void setPointCoeff(float t) { wpointCoeff = t; }
};

struct ShadeResult {
    simd::Color3f color;
    simd::Color3f transp;
    simd::Color3f alpha{1.0f};
    simd::Color3f alphaTransp;
    simd::Color3f volumeColor{1.0f};
    simd::Color3f volumeColor2{1.0f};
    simd::Color3f volumeTransp;
    int gbufferId = 0;                      // material-ID channel of what was shaded
};

// Per-thread data of a render thread.
struct VRayThreadData {
    int threadIndex = 0;
    LightingResultsAllocator* lightingAllocator = nullptr;
    void* host = nullptr;                   // the renderer's own per-thread state
};

// One entry of the per-light table used for light-select bookkeeping.
struct LightListEntry {
    int id = -1;
    uint64_t lightMask = 0;
    simd::Color3f colors[kLightingResultGroups];
};

// What shading code may ask of the renderer.
class VRayCore {
public:
    virtual ~VRayCore() = default;
    virtual const RenderSettings& settings() const = 0;
    // A child ray context of the parent: same pixel, thread and media, depth + 1, origin at the
    // parent's hit point, the given kind, weight and flags. The normal tells on which side of the
    // surface the child starts. Release every child with releaseChild.
    virtual VRayContext* newChild(const VRayContext& parent, int rayKind, const simd::Color3f& weight,
                                  uint64_t rayFlags, const simd::Vector3f& normal) = 0;
    virtual void releaseChild(VRayContext* child) = 0;
    // Traces rc's ray and shades what it hits; the answer lands in rc.result.
    virtual void traceRay(VRayContext& rc) = 0;
    // Nearest hit of rc's ray within (minDist, maxDist); false when nothing is hit.
    virtual bool findIntersection(const VRayContext& rc, IntersectionData& isect) = 0;
    // Direct light at rc's point through the given BRDF: every light sampled, shadowed and
    // handed to brdf.evaluate; the sum of the answers. Only lights on the side of the lit
    // geometric normal count (the whole sphere at a point without normal), so two calls with
    // opposite normals at a point in a medium cover every light once.
    virtual simd::Color3f directLight(VRayContext& rc, BRDFSampler& brdf) = 0;
    // The diffuse-lighting evaluator: light reaching rc's point from other surfaces, as a white
    // Lambert surface reflects it (unit albedo). The direct light of emitters is not in it:
    // that is what evaluate receives.
    virtual simd::Color3f diffuseLighting(VRayContext& rc) = 0;
    // Non-zero when light evaluations are weighted against BSDF sampling (multiple importance).
    virtual int misEnabled(const VRayContext& rc) = 0;
};

class VRayContext {
public:
    VRayCore* vray = nullptr;
    SamplingDriver* sampler = nullptr;
    VRayThreadData* threadData = nullptr;
    // The context this one was spawned from; null for camera rays.
    const VRayContext* parent = nullptr;

    RayParams ray;
    IntersectionData isect;
    // Shading normal and second (geometric) normal of the hit, as the surface defines them:
    // they are not turned towards the viewer; see backside / realBackside. With
    // isect.faceNormal these are the context's three normals.
    simd::Vector3f normal;
    simd::Vector3f gnormal;
    // First indicator: the ray arrived from behind the surface; selects the BRDF side.
    int backside = 0;
    // Second indicator: the viewer is behind the normals above (negate them to face the viewer).
    int realBackside = 0;

    ShadeResult result;
    // Volume of the BSDF being shaded at this hit (set by the renderer); children entering the
    // surface enter it.
    VRayVolume* surfaceVolume = nullptr;
    RenderElementSet* renderElements = nullptr;   // null: no render elements for this ray
    VolumeChain volumes;
    // Mutable: spawning a child from a const context advances its stream counter.
    mutable RandomState rng;

    // Lighting results per group (light select) that the shading of this ray wrote and reports
    // to its parent: lightingMask is the written mask (bit g: lightingResults[g] is set), and the
    // buffer comes from lightingAllocator. The renderer resets the mask when it traces the ray
    // and gives the buffer back when the context is released.
    uint64_t lightingMask = 0;
    simd::Color3f* lightingResults = nullptr;
    uint64_t wantedMask = ~uint64_t(0);     // groups the parent wants
    float lightingResultFactor = 1.0f;
    LightingResultsAllocator* lightingAllocator = nullptr;
    const LightListEntry* lightLists = nullptr;   // null: no per-light tables
    int lightIndex = 0;
    int currentId = 0;

    int pixelX = 0, pixelY = 0, sampleIndex = 0;

    // Inside a 3D application the renderer's context is also the application's shading context:
    // the one that carries this context while it shades, and the thread it does that on. Set and
    // cleared by that shading context.
    void* applicationContext = nullptr;
    std::thread::id applicationThread;

    int getThreadIndex() const { return threadData ? threadData->threadIndex : 0; }
    const RenderSettings& settings() const { return vray->settings(); }
    // The context's own sequential random source.
    float getRandom() { return rng.next(); }

    VRayContext* spawn(int rayKind, const simd::Color3f& weight, uint64_t rayFlags, const simd::Vector3f& n) const {
        return vray->newChild(*this, rayKind, weight, rayFlags, n);
    }
    void release(VRayContext* child) const { vray->releaseChild(child); }
    void trace() { vray->traceRay(*this); }
};

} // namespace VUtils
