// The render host: plays the renderer for the plug-ins. Camera rays against a small scene,
// a shading context per hit, BSDFs from the materials, direct light with light sampling, BSDF
// sampling or both (MIS), traced reflections through the BSDFs and the sampling driver,
// volumes, render elements and N render threads.
#pragma once

#include <vray/brdf.h>
#include <vray/context.h>
#include <vray/log.h>
#include <vray/plugin.h>
#include <vray/renderer.h>
#include <vray/vrendermtl.h>
#include <vrayhost/driver.h>
#include <vrayhost/hitsurface.h>
#include <vrayhost/image.h>
#include <vrayhost/scene.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace vrayhost {

enum class LightingMode {
    Mis,                 // light sampling and BSDF sampling, weighted by the power heuristic
    LightSamplingOnly,   // lights only through evaluate; BSDF rays see no emitters
    BsdfSamplingOnly     // area lights and environment only through traced rays
};

// Kind of the contexts on which the host asks a surface between a point and a light for its
// transparency (acquireBSDF, getBSDFTransparency, returnBSDF).
constexpr int kShadowRayKind = 4;
// Surfaces a shadow ray passes at most; more block it.
constexpr int kMaxShadowSurfaces = 32;

struct RenderOptions {
    int width = 64;
    int height = 64;
    int samplesPerPixel = 4;
    int threads = 1;
    LightingMode lighting = LightingMode::Mis;
    // Hard depth cap of the host, whatever the BSDFs decide.
    int maxDepth = 8;
    uint64_t seed = 1;
    VUtils::RenderSettings settings;
    // Alias ids of the render elements to produce.
    std::vector<int> elements;
    // One image per light (light select): what the camera rays' shading wrote to lighting-result
    // group i (rc.lightingResults with bit i of rc.lightingMask) for light i, i < 64.
    bool lightGroups = false;
    // Intersections carry the host's per-hit surface object, which answers UVW derivatives. Off,
    // they carry none, as on geometry whose derivatives only the 3D application's shading
    // context knows (the 3ds Max build of the shading core then asks that context).
    bool surfaceObjects = true;
};

// The light-group images a render of `scene` makes: one per light, up to the renderer's group
// count; none without RenderOptions::lightGroups.
int lightGroupCount(const Scene& scene, const RenderOptions& options);

struct RenderStats {
    uint64_t shadingPoints = 0;
    uint64_t raysTraced = 0;
    uint64_t bsdfAcquireFailures = 0;
    uint64_t outstandingBsdfs = 0;        // acquired and not given back (must stay 0)
    uint64_t outstandingContexts = 0;     // children not released (must stay 0)
    uint64_t outstandingLightingResults = 0;
    uint64_t contextBlocks = 0;           // context pool blocks; stable in the steady state
    double seconds = 0.0;
};

struct RenderResult {
    Image beauty;
    std::map<int, Image> elements;   // by alias id
    std::map<int, Image> lightGroups;   // by light index, with RenderOptions::lightGroups
    RenderStats stats;
};

class RenderHost : public VUtils::VRayCore, public VUtils::VRayRenderer {
public:
    RenderHost(const Scene& scene, const RenderOptions& options, VUtils::LogSink* log = nullptr);
    ~RenderHost() override;
    RenderHost(const RenderHost&) = delete;
    RenderHost& operator=(const RenderHost&) = delete;

    // Render start, frame begin, the frame on N threads, frame end, render finish. `plugins` get
    // the hooks in order; materials of the scene that are plug-ins should be among them. Host
    // materials shaded through their renderer interface (RenderMtlMaterial in the scene) get
    // renderStart (time 0) after the plug-ins' and renderFinish after theirs.
    RenderResult render(const std::vector<VUtils::VRayPluginInterface*>& plugins = {},
                        const std::vector<VUtils::VRenderMtl*>& renderMtls = {});

    // VRayRenderer
    int renderThreadCount() const override { return options_.threads; }
    VUtils::LogSink* logSink() const override { return log_; }

    // VRayCore
    const VUtils::RenderSettings& settings() const override { return options_.settings; }
    VUtils::VRayContext* newChild(const VUtils::VRayContext& parent, int rayKind, const Color3f& weight,
                                  uint64_t rayFlags, const Vector3f& normal) override;
    void releaseChild(VUtils::VRayContext* child) override;
    void traceRay(VUtils::VRayContext& rc) override;
    bool findIntersection(const VUtils::VRayContext& rc, VUtils::IntersectionData& isect) override;
    Color3f directLight(VUtils::VRayContext& rc, VUtils::BRDFSampler& brdf) override;
    Color3f diffuseLighting(VUtils::VRayContext& rc) override;
    int misEnabled(const VUtils::VRayContext& rc) override;

    const RenderOptions& options() const { return options_; }
    const Scene& scene() const { return scene_; }

    struct ThreadState;

protected:
    // Starts one render thread running `work`. The system's limits on threads may make it throw
    // (std::system_error); the render then fails with an exception, never by terminating.
    virtual std::thread startRenderThread(std::function<void()> work);

private:
    // Spans short enough that the last ones end close together on every thread.
    static constexpr int kSpanWidth = 32;
    void renderSpans(ThreadState& ts);
    Color3f shadeCameraSample(ThreadState& ts, int x, int y, int s);
    void shadeSurface(VUtils::VRayContext& rc, const Hit& hit);
    // MIS weight of emission that rc's ray finds on sphere light `light` (-1: the environment).
    float emissionWeight(const VUtils::VRayContext& rc, int light) const;
    // The context whose sample rc's ray carries on (rc itself unless it continues its parent).
    static const VUtils::VRayContext& sampleOwner(const VUtils::VRayContext& rc);
    // What a shadow ray from `origin` lets through over `distance` along `dir` (unit), up to the
    // light's own shape: the product of the transparencies of the surfaces it passes; black when
    // an opaque surface or another emitter is in the way.
    Color3f shadowTransmittance(VUtils::VRayContext& rc, const Vector3f& origin, const Vector3f& dir, float distance,
                                int lightShape);
    VUtils::BSDFInterface* materialOf(const Shape& shape) const;
    // The entry of the thread's per-light table that rc selects (entry 0 when the low two bits of
    // rc.isect.flags2 are 2, else entry rc.lightIndex); null without tables.
    VUtils::LightListEntry* lightListEntry(VUtils::VRayContext& rc);
    // The media rc's point lies in: its chain, plus the medium its ray enters when that has not
    // been pushed yet (a context that was never traced, such as a scattering point).
    static VUtils::VolumeChain mediaAt(const VUtils::VRayContext& rc);
    // Multiplies what `probe` describes (segment start, end point, direction, normal) by the
    // transmittance of `volume` over that segment.
    static Color3f segmentTransmittance(VUtils::VRayContext& probe, VUtils::VRayVolume* volume);
    void fillIntersection(const Hit& hit, VUtils::IntersectionData& isect);
    // What intersections carry as their per-hit surface object (RenderOptions::surfaceObjects).
    VUtils::PluginBase* surfaceObject();
    void releaseLightingResults(VUtils::VRayContext& rc);
    Vector3f offsetOrigin(const VUtils::RayParams& ray) const;
    ThreadState& threadOf(const VUtils::VRayContext& rc) const;

    Scene scene_;
    RenderOptions options_;
    VUtils::LogSink* log_;
    SamplingDriverImpl driver_;
    HitSurface surface_;
    std::vector<std::unique_ptr<ThreadState>> threads_;
    Image* beauty_ = nullptr;
    std::map<int, Image>* elementImages_ = nullptr;
    std::vector<Image*> lightGroupImages_;
    // Every thread takes spans (kSpanWidth pixels of a row) from it: a cache line of its own,
    // apart from the fields read per pixel.
    alignas(64) std::atomic<int> nextSpan_{0};
};

} // namespace vrayhost
