/*
 * Renders an image with a multi-threaded path tracer that serves as host for VUtils plugins,
 * materials and BSDFs, answering their callbacks for tracing, child contexts, light tables and
 * media. render runs the plugin and material start hooks, then starts one worker per ThreadState;
 * each worker claims row spans from the shared nextSpan_ counter and shades every camera sample
 * through traceRay, shadeSurface and directLight, while emissionWeight balances emitters found by
 * rays against light sampling. Each ThreadState is reached from any context through
 * threadData->host and owns that thread's context pool, counters, light tables and element
 * channels. beauty_, elementImages_ and lightGroupImages_ point into the result only while render
 * runs.
 */
#include <vrayhost/renderhost.h>

#include <vray/pool.h>
#include <vray/renderelements.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <stdexcept>
#include <string>
#include <thread>

namespace vrayhost {

using VUtils::kDeltaRayProbability;
using VUtils::VRayContext;
using VUtils::simd::cross;
using VUtils::simd::dot;
using VUtils::simd::normalize;

namespace {

// The salt of shadow probes' streams; spawned children count from 1 and never reach it.
constexpr uint64_t kShadowProbeStream = 0xffffffffffffffffull;

// One render element's values for the camera sample being shaded. Written by one render thread
// at every write: on a cache line of its own.
class alignas(64) ElementChannel : public VUtils::RenderChannel {
public:
    explicit ElementChannel(int alias) : alias_(alias) {}
    int aliasId() const override { return alias_; }
    // Sums up to three components per write, so a write of one value adds only to the first;
    // because renderSpans resets the channel after each camera sample, sample_ holds the sum of
    // that sample's writes.
    void write(const VRayContext&, const float* values, int count) override {
        for (int i = 0; i < std::min(count, 3); ++i) sample_[i] += values[i];
    }
    // The argument is ignored: every reset clears all three components.
    void reset(int) override { sample_[0] = sample_[1] = sample_[2] = 0.0f; }
    const float* sample() const { return sample_; }

private:
    int alias_;
    float sample_[3] = {0.0f, 0.0f, 0.0f};
};


} // namespace

// Written by its render thread at every ray (counters, pools, tables): cache lines of its own, so
// that threads never write a line another thread reads.
struct alignas(64) RenderHost::ThreadState {
    // Its host field points back at this ThreadState, so threadOf can recover the state from any
    // context that carries this data.
    VUtils::VRayThreadData data;
    VUtils::LightingResultsAllocator lighting;
    VUtils::PoolRecord<VRayContext, 8> contexts;
    // Raised when a context is taken from the pool and lowered when it is given back; it is signed
    // so that render can clamp a negative balance to zero in the statistics.
    int64_t outstandingContexts = 0;
    int64_t outstandingBsdfs = 0;
    // Counts shadeSurface calls, including those on surfaces without a material.
    uint64_t shadingPoints = 0;
    // Counts every traceRay call, including rays cut off by the depth limit.
    uint64_t rays = 0;
    // Counts BSDFs that could not be acquired, both in shading and along shadow rays.
    uint64_t acquireFailures = 0;
    VUtils::RenderElementSet elementSet;
    // Owns the channels; elementSet holds raw pointers to them, so they live exactly as long as
    // this state.
    std::vector<std::unique_ptr<ElementChannel>> channels;
    // Per-light tables: entry 0 for scattering points, entry depth + 1 for the other contexts.
    // The storage has one spare entry at each end, so that no other allocation shares a cache
    // line with a table this thread writes.
    std::vector<VUtils::LightListEntry> lightListStorage;
    // Points one entry into lightListStorage, so index -1 and index lightListCount are the spare
    // padding entries.
    VUtils::LightListEntry* lightLists = nullptr;
    int lightListCount = 0;
    // Incremented for every table directLight fills; the value stamps both the entry and the
    // context's currentId.
    int lightListSerial = 0;
};

// The clamps keep later divisions by width, height and samplesPerPixel away from zero;
// samplesPerPixel 0, for example, becomes 1.
RenderHost::RenderHost(const Scene& scene, const RenderOptions& options, VUtils::LogSink* log)
    : scene_(scene), options_(options), log_(log) {
    options_.width = std::max(1, options_.width);
    options_.height = std::max(1, options_.height);
    options_.samplesPerPixel = std::max(1, options_.samplesPerPixel);
    options_.threads = std::max(1, options_.threads);
    options_.maxDepth = std::max(0, options_.maxDepth);
    // One channel per alias: a repeated alias would otherwise be counted twice.
    std::sort(options_.elements.begin(), options_.elements.end());
    options_.elements.erase(std::unique(options_.elements.begin(), options_.elements.end()), options_.elements.end());
    // Thread states are built once here and reused by every later render call.
    for (int i = 0; i < options_.threads; ++i) {
        auto ts = std::make_unique<ThreadState>();
        ts->data.threadIndex = i;
        ts->data.lightingAllocator = &ts->lighting;
        ts->data.host = ts.get();
        // Camera contexts use entry 1 and a child uses its parent's depth + 2, so with maxDepth 2
        // the count is 6, the storage holds 8 entries and valid indices run from 0 to 5.
        ts->lightListCount = options_.maxDepth + 4;
        ts->lightListStorage.resize(size_t(ts->lightListCount) + 2);
        ts->lightLists = ts->lightListStorage.data() + 1;
        for (int alias : options_.elements) {
            ts->channels.push_back(std::make_unique<ElementChannel>(alias));
            ts->elementSet.addChannel(ts->channels.back().get());
        }
        threads_.push_back(std::move(ts));
    }
}

RenderHost::~RenderHost() = default;

RenderHost::ThreadState& RenderHost::threadOf(const VRayContext& rc) const {
    // Valid only for contexts whose threadData was set by this host, which shadeCameraSample and
    // newChild always do.
    return *static_cast<ThreadState*>(rc.threadData->host);
}

int lightGroupCount(const Scene& scene, const RenderOptions& options) {
    // With light groups enabled and 5 lights, this is 5 unless kLightingResultGroups is smaller,
    // in which case the cap applies.
    return options.lightGroups ? std::min(scene.lightCount(), VUtils::kLightingResultGroups) : 0;
}

RenderResult RenderHost::render(const std::vector<VUtils::VRayPluginInterface*>& plugins,
                                const std::vector<VUtils::VRenderMtl*>& renderMtls) {
    const auto start = std::chrono::steady_clock::now();
    RenderResult result;
    // The images live in the result; the member pointers set below let the worker threads write
    // into them until they are cleared at the end.
    result.beauty = Image(options_.width, options_.height);
    for (int alias : options_.elements) result.elements[alias] = Image(options_.width, options_.height);
    beauty_ = &result.beauty;
    elementImages_ = &result.elements;
    lightGroupImages_.clear();
    for (int i = 0; i < lightGroupCount(scene_, options_); ++i)
        lightGroupImages_.push_back(&(result.lightGroups[i] = Image(options_.width, options_.height)));

    // Plugins start first, then materials, then the frame begins; the finish hooks run in the
    // mirrored order after all workers are joined.
    for (VUtils::VRayPluginInterface* p : plugins) p->renderStart(this);
    for (VUtils::VRenderMtl* m : renderMtls) m->renderStart(0, this);
    for (VUtils::VRayPluginInterface* p : plugins) p->frameBegin(this);

    // Every frame starts claiming spans from zero.
    nextSpan_ = 0;
    std::vector<std::thread> workers;
    // One slot per worker, so no two threads write the same exception_ptr.
    std::vector<std::exception_ptr> failures(threads_.size());
    std::string startFailure;
    for (size_t i = 0; i < threads_.size(); ++i) {
        // Records adopt the thread that renders with them in this frame.
        threads_[i]->contexts.releaseOwnership();
        try {
            // The lambda captures failures by reference; this holds because every started thread
            // is joined before render returns or throws.
            workers.push_back(startRenderThread([this, i, &failures] {
                try {
                    renderSpans(*threads_[i]);
                } catch (...) {
                    failures[i] = std::current_exception();
                }
            }));
        } catch (const std::exception& e) {
            // The threads already running are joined below; the render then fails.
            startFailure = "cannot start render thread " + std::to_string(i + 1) + " of " +
                           std::to_string(threads_.size()) + ": " + e.what();
            // Threads already started keep claiming spans until none are left, so the image is
            // still filled, but the render reports the failure.
            break;
        }
    }
    // All workers must finish before the finish hooks run and before the counters are summed.
    for (std::thread& t : workers) t.join();

    // The finish hooks run even when a worker failed, so plugins and materials are always closed
    // before any exception leaves.
    for (VUtils::VRayPluginInterface* p : plugins) p->frameEnd(this);
    for (VUtils::VRayPluginInterface* p : plugins) p->renderFinish(this);
    for (VUtils::VRenderMtl* m : renderMtls) m->renderFinish(this);

    // A thread start failure takes precedence; otherwise the first recorded worker exception, in
    // thread order, is rethrown.
    if (!startFailure.empty()) throw std::runtime_error(startFailure);
    for (const std::exception_ptr& f : failures)
        if (f) std::rethrow_exception(f);

    RenderStats& st = result.stats;
    // Statistics are summed over all thread states; the outstanding balances are clamped so that a
    // negative balance adds nothing.
    for (const auto& ts : threads_) {
        st.shadingPoints += ts->shadingPoints;
        st.raysTraced += ts->rays;
        st.bsdfAcquireFailures += ts->acquireFailures;
        st.outstandingBsdfs += uint64_t(std::max<int64_t>(0, ts->outstandingBsdfs));
        st.outstandingContexts += uint64_t(std::max<int64_t>(0, ts->outstandingContexts));
        st.outstandingLightingResults += uint64_t(std::max(0, ts->lighting.outstanding()));
        st.contextBlocks += ts->contexts.blockCount();
    }
    st.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The images now belong only to the returned result, so the pointers into it are dropped.
    beauty_ = nullptr;
    elementImages_ = nullptr;
    lightGroupImages_.clear();
    return result;
}

// Any exception from creating the thread is thrown from here and lands in render's catch clause.
std::thread RenderHost::startRenderThread(std::function<void()> work) { return std::thread(std::move(work)); }

void RenderHost::renderSpans(ThreadState& ts) {
    const float invSpp = 1.0f / float(options_.samplesPerPixel);
    // Each row is cut into spans of kSpanWidth pixels, rounded up; were kSpanWidth 16 and the
    // width 100, a row would have 7 spans, and span 9 would cover row 1, pixels 32 to 47.
    const int spansPerRow = (options_.width + kSpanWidth - 1) / kSpanWidth;
    const int spans = spansPerRow * options_.height;
    // Threads take span indices from the shared counter until it passes the last span, so faster
    // threads simply take more spans.
    for (int span = nextSpan_++; span < spans; span = nextSpan_++) {
        const int y = span / spansPerRow;
        const int x0 = (span % spansPerRow) * kSpanWidth;
        // The last span of a row is cut off at the image width.
        for (int x = x0; x < std::min(x0 + kSpanWidth, options_.width); ++x) {
            Color3f sum(0.0f);
            for (int s = 0; s < options_.samplesPerPixel; ++s) {
                sum += shadeCameraSample(ts, x, y, s);
                // Element values are added to their images per sample, already divided by
                // samplesPerPixel, and each channel is reset so the next sample starts from zero.
                for (const auto& ch : ts.channels) {
                    float* px = elementImages_->at(ch->aliasId()).pixel(x, y);
                    for (int c = 0; c < 3; ++c) px[c] += ch->sample()[c] * invSpp;
                    ch->reset(0);
                }
            }
            // The beauty pixel is written once per pixel with the averaged sum, while element and
            // light-group pixels accumulate across samples.
            float* px = beauty_->pixel(x, y);
            px[0] = sum.r * invSpp;
            px[1] = sum.g * invSpp;
            px[2] = sum.b * invSpp;
        }
    }
}

Color3f RenderHost::shadeCameraSample(ThreadState& ts, int x, int y, int s) {
    // Each camera sample takes a fresh context from this thread's pool and gives it back before
    // returning.
    auto* element = ts.contexts.take();
    ++ts.outstandingContexts;
    VRayContext& rc = *element;
    rc = VRayContext();
    rc.vray = this;
    rc.sampler = &driver_;
    rc.threadData = &ts.data;
    rc.lightingAllocator = &ts.lighting;
    rc.pixelX = x;
    rc.pixelY = y;
    rc.sampleIndex = s;
    // The seed depends only on the render seed, pixel and sample index, so a sample draws the same
    // numbers whichever thread renders it.
    rc.rng.seed = VUtils::hashCombine(VUtils::hashCombine(VUtils::hashCombine(options_.seed, uint64_t(x)), uint64_t(y)),
                                      uint64_t(s));
    // Plugins get no element set when no render elements were requested.
    rc.renderElements = ts.channels.empty() ? nullptr : &ts.elementSet;
    rc.lightLists = ts.lightLists;
    // Camera contexts fill light-table entry 1.
    rc.lightIndex = 1;

    const Camera& cam = scene_.camera;
    const Vector3f forward = normalize(cam.target - cam.position);
    const Vector3f right = normalize(cross(forward, cam.up));
    // Recomputing up from right and forward makes the basis orthonormal even when cam.up is not
    // perpendicular to the view.
    const Vector3f up = cross(right, forward);
    const float tanHalf = std::tan(0.5f * cam.verticalFovDeg * kPi / 180.0f);
    const float aspect = float(options_.width) / float(options_.height);
    const float jx = rc.rng.valueAt(200);
    const float jy = rc.rng.valueAt(201);
    // Maps the jittered pixel position to [-1, 1] and scales it by the field of view; with width
    // 4, x = 3 and jx = 0.5 the unscaled value is 3.5 / 4 * 2 - 1 = 0.75.
    const float px = ((float(x) + jx) / float(options_.width) * 2.0f - 1.0f) * tanHalf * aspect;
    // The sign is flipped so that row 0 lies at the top of the image.
    const float py = (1.0f - (float(y) + jy) / float(options_.height) * 2.0f) * tanHalf;
    rc.ray.origin = cam.position;
    rc.ray.setDirection(normalize(forward + right * px + up * py));
    rc.ray.segmentStart = cam.position;
    // One pixel step moves the direction by these amounts; dDdy is negative because rows grow
    // downward.
    rc.ray.dDdx = right * (2.0f * tanHalf * aspect / float(options_.width));
    rc.ray.dDdy = up * (-2.0f * tanHalf / float(options_.height));

    traceRay(rc);
    const Color3f color = rc.result.color;
    // A group is added only when the context received a lighting-results buffer and the group's
    // bit is set in lightingMask.
    if (rc.lightingResults) {
        const float invSpp = 1.0f / float(options_.samplesPerPixel);
        for (size_t i = 0; i < lightGroupImages_.size(); ++i) {
            if (!(rc.lightingMask & (uint64_t(1) << i))) continue;
            float* px = lightGroupImages_[i]->pixel(x, y);
            for (int c = 0; c < 3; ++c) px[c] += rc.lightingResults[i][c] * invSpp;
        }
    }
    // The buffer goes back to its allocator before the context goes back to the pool.
    releaseLightingResults(rc);
    ts.contexts.giveBack(element);
    --ts.outstandingContexts;
    return color;
}

// Moves the origin off the surface along spawnNormal, to the side the ray travels toward; the step
// grows with the largest coordinate, so at origin (100, 0, 0) eps is 1e-4 * 101 = 0.0101.
Vector3f RenderHost::offsetOrigin(const VUtils::RayParams& ray) const {
    const Vector3f& n = ray.spawnNormal;
    // A context spawned without a normal, such as a camera ray, starts exactly at its origin.
    if (lengthSqr(n) == 0.0f) return ray.origin;
    const float scale = std::fmax(std::fabs(ray.origin.x), std::fmax(std::fabs(ray.origin.y), std::fabs(ray.origin.z)));
    const float eps = 1e-4f * (1.0f + scale);
    return ray.origin + n * (dot(ray.dir, n) >= 0.0f ? eps : -eps);
}

namespace {

float originScale(const Vector3f& p) {
    return 1.0f + std::fmax(std::fabs(p.x), std::fmax(std::fabs(p.y), std::fabs(p.z)));
}

// A ray without a density of its own that goes on along its parent's line from the parent's hit
// (past a transparent surface, or a BSDF's straight pass) is the same sample as its parent's ray.
bool continuesParent(const VRayContext& c) {
    const VRayContext* p = c.parent;
    if (!p || !p->isect.hit) return false;
    // A probability below half of kDeltaRayProbability marks a ray drawn from a density, which is
    // a new sample rather than a continuation.
    if (c.ray.rayProbability < 0.5f * kDeltaRayProbability) return false;
    // The direction must match the parent's to within a cosine of 1 - 1e-6.
    if (dot(c.ray.dir, p->ray.dir) < 1.0f - 1e-6f) return false;
    // The start point must lie within a tolerance of the parent's hit that grows with its
    // coordinates.
    const float tolerance = 1e-5f * originScale(p->isect.wpoint);
    return lengthSqr(c.ray.origin - p->isect.wpoint) <= tolerance * tolerance;
}

} // namespace

// Walks up through continuations until reaching the context whose ray was actually sampled.
const VRayContext& RenderHost::sampleOwner(const VRayContext& rc) {
    const VRayContext* c = &rc;
    while (continuesParent(*c)) c = c->parent;
    return *c;
}

float RenderHost::emissionWeight(const VRayContext& rc, int light) const {
    // Weighed where the sample was drawn: a ray continuing past transparent surfaces counts as
    // the ray it continues, whose origin the light sampling would have drawn from.
    const VRayContext& owner = sampleOwner(rc);
    // Rays at depth 0 come from the camera, which light sampling never covers, so their emitters
    // count fully.
    if (owner.ray.rayDepth == 0) return 1.0f;   // seen directly by the camera
    const float pb = owner.ray.rayProbability;
    // The same threshold as continuesParent: a positive probability below half the delta value
    // means the ray was drawn from a density that light sampling could also have produced.
    const bool fromDensity = pb > 0.0f && pb < 0.5f * kDeltaRayProbability;
    switch (options_.lighting) {
    case LightingMode::BsdfSamplingOnly: return 1.0f;
    // Emitters found by density-drawn rays count zero here because directLight already counted
    // them; delta rays still count fully.
    case LightingMode::LightSamplingOnly: return fromDensity ? 0.0f : 1.0f;
    case LightingMode::Mis: {
        if (!fromDensity) return 1.0f;
        // For the environment the density is looked up from the owner's origin normal and the
        // ray's own direction; for a sphere light, from the owner's origin.
        const float lightPdf = light >= 0 ? scene_.sphereLightPdf(light, owner.ray.origin)
                                          : scene_.environmentPdf(rc.ray.dir, owner.ray.originNormal);
        return powerHeuristic(pb, rayProbability(lightPdf));
    }
    }
    return 1.0f;
}

VUtils::BSDFInterface* RenderHost::materialOf(const Shape& shape) const {
    const int m = shape.material;
    // A negative or out-of-range material index yields null, which callers treat as a black,
    // opaque surface.
    return (m >= 0 && m < int(scene_.materials.size())) ? scene_.materials[size_t(m)] : nullptr;
}

VUtils::VolumeChain RenderHost::mediaAt(const VRayContext& rc) {
    VUtils::VolumeChain media = rc.volumes;
    // The surface's medium is pushed only when the ray heads into the surface against its entry
    // normal and that medium is not already current, so re-evaluating a context never pushes it
    // twice.
    if (rc.ray.entryVolume && dot(rc.ray.dir, rc.ray.entryNormal) < 0.0f && media.current() != rc.ray.entryVolume)
        media.push(rc.ray.entryVolume);
    return media;
}

Color3f RenderHost::segmentTransmittance(VRayContext& probe, VUtils::VRayVolume* volume) {
    if (!volume) return Color3f(1.0f);
    // The volume multiplies into volumeColor, so starting from white makes the result the
    // attenuation of this segment alone.
    probe.result.volumeColor = Color3f(1.0f);
    volume->attenuate(probe);
    return probe.result.volumeColor;
}

// Walks the shadow ray from surface to surface, multiplying the medium attenuation of each segment
// with each surface's transparency; an emitter, a surface without a material, an opaque one, one
// surface too many or a failed BSDF blocks it and the result is black.
Color3f RenderHost::shadowTransmittance(VRayContext& rc, const Vector3f& origin, const Vector3f& dir, float distance,
                                        int lightShape) {
    ThreadState& ts = threadOf(rc);
    // Media entered along the way are the volumes of BSDFs met on the way: those BSDFs stay
    // acquired (with their contexts) until the shadow ray is done.
    struct Held {
        VUtils::BSDFInterface* material;
        VUtils::BSDFSampler* bsdf;
        VRayContext* context;
    };
    // Sized like the volume chain, so a successful push always has a slot to record its BSDF.
    Held held[VUtils::VolumeChain::kCapacity];
    int heldCount = 0;
    VUtils::VolumeChain media = mediaAt(rc);
    Color3f through(1.0f);
    VRayContext* probe = nullptr;
    auto takeProbe = [&] {
        if (!probe) {
            // A probe is no sample of the path: it takes no place among the point's children, so
            // whether the host asks the surfaces on the way moves no later child's random stream.
            const uint32_t spawned = rc.rng.spawned;
            probe = newChild(rc, kShadowRayKind, Color3f(1.0f), 0, Vector3f(0.0f));
            // Restoring the counter means the probe's creation does not shift the stream numbers
            // of later children of rc.
            rc.rng.spawned = spawned;
            probe->rng = rc.rng.child(kShadowProbeStream);
        }
        probe->ray.origin = origin;
        probe->ray.setDirection(dir);
        probe->ray.maxDist = distance;
        return probe;
    };
    Vector3f segmentStart = origin;
    float tMin = 0.0f;
    int surfaces = 0;
    bool blocked = false;
    Hit hit;
    while (scene_.intersect(origin, dir, tMin, distance, hit, lightShape)) {
        const Shape& shape = scene_.shapes[size_t(hit.shape)];
        VUtils::BSDFInterface* material = materialOf(shape);
        // The counter rises only for surfaces the ray could pass, so the (kMaxShadowSurfaces +
        // 1)th such surface blocks.
        if (shape.light >= 0 || !material || material->opaqueFlag() || ++surfaces > kMaxShadowSurfaces) {
            blocked = true;
            break;
        }
        VRayContext& sc = *takeProbe();
        sc.ray.minDist = tMin;
        sc.ray.segmentStart = segmentStart;
        fillIntersection(hit, sc.isect);
        sc.normal = sc.gnormal = hit.normal;
        sc.backside = sc.realBackside = dot(dir, hit.normal) > 0.0f ? 1 : 0;
        sc.volumes = media;
        // Attenuates the segment from the previous surface, or the origin, up to this hit in the
        // medium current before the hit.
        through *= segmentTransmittance(sc, media.current());
        VUtils::BSDFSampler* bsdf = material->acquireBSDF(sc);
        if (!bsdf) {   // renders black and opaque, so it blocks
            ++ts.acquireFailures;
            blocked = true;
            break;
        }
        const Color3f t = bsdf->getBSDFTransparency(sc);
        // Negative transparency components are clamped to zero, so a surface can only dim the
        // light.
        through *= Color3f(std::fmax(t.r, 0.0f), std::fmax(t.g, 0.0f), std::fmax(t.b, 0.0f));
        VUtils::VRayVolume* volume = bsdf->getVolume();
        const bool entering = dot(dir, hit.normal) < 0.0f;
        if (volume && entering && heldCount < VUtils::VolumeChain::kCapacity && media.push(volume)) {
            // The probe now belongs to the held entry; the next surface gets a fresh probe from
            // takeProbe.
            held[heldCount++] = {material, bsdf, probe};
            probe = nullptr;
        } else {
            material->returnBSDF(sc, bsdf);
            // Passing out through a surface that carries a volume drops the current medium.
            if (volume && !entering) media.next();   // leaving the medium, as a BSDF's child would
        }
        // Stops early once nothing passes.
        if (isBlack(through)) {
            blocked = true;
            break;
        }
        segmentStart = hit.point;
        // Restarts just past the hit, with a step scaled like offsetOrigin, so the same surface is
        // not found again.
        tMin = hit.t + 1e-4f * originScale(hit.point);
    }
    if (blocked) {
        // A blocked ray returns black even when earlier segments let some light through.
        through = Color3f(0.0f);
    } else if (!media.empty()) {
        // The last segment ends at the light, not at a surface: its normal is the direction.
        VRayContext& sc = *takeProbe();
        sc.isect = VUtils::IntersectionData();
        sc.isect.wpointCoeff = distance;
        sc.isect.point = sc.isect.wpoint = origin + dir * distance;
        sc.normal = sc.gnormal = sc.isect.faceNormal = dir;
        sc.backside = sc.realBackside = 1;
        sc.ray.segmentStart = segmentStart;
        sc.volumes = media;
        // Adds the attenuation of the final segment, from the last surface to the light.
        through *= segmentTransmittance(sc, media.current());
    }
    // BSDFs are returned in reverse order of acquisition, each with the context it was acquired
    // with.
    while (heldCount > 0) {
        const Held& h = held[--heldCount];
        h.material->returnBSDF(*h.context, h.bsdf);
        releaseChild(h.context);
    }
    if (probe) releaseChild(probe);
    return through;
}

void RenderHost::traceRay(VRayContext& rc) {
    ThreadState& ts = threadOf(rc);
    ++ts.rays;
    // The result, light mask and surface volume are reset so that a reused context carries nothing
    // from earlier tracing.
    rc.result = VUtils::ShadeResult();
    rc.lightingMask = 0;
    rc.surfaceVolume = nullptr;
    if (rc.ray.rayDepth > options_.maxDepth) {
        // A ray past the depth limit returns the default result with zero alpha.
        rc.result.alpha = Color3f(0.0f);
        return;
    }
    // A ray that leaves a surface towards its inside enters the surface's medium.
    rc.volumes = mediaAt(rc);

    const Vector3f origin = offsetOrigin(rc.ray);
    Hit hit;
    // The search starts from the offset origin, while the context keeps its original one.
    if (!scene_.intersect(origin, rc.ray.dir, rc.ray.minDist, rc.ray.maxDist, hit)) {
        rc.isect = VUtils::IntersectionData();
        rc.normal = rc.gnormal = Vector3f(0.0f);
        // On a miss the environment, if any, is weighted like any emitter and the ray counts as
        // fully transparent.
        if (scene_.environment.kind != Environment::Kind::None)
            rc.result.color = scene_.environment.radiance(rc.ray.dir) * emissionWeight(rc, -1);
        rc.result.alpha = Color3f(0.0f);
        rc.result.transp = Color3f(1.0f);
        rc.result.alphaTransp = Color3f(1.0f);
        return;
    }

    const Shape& shape = scene_.shapes[size_t(hit.shape)];
    fillIntersection(hit, rc.isect);
    rc.normal = rc.gnormal = hit.normal;
    // backside is 1 when the ray travels along the normal, that is, it hits the surface from
    // behind.
    rc.backside = rc.realBackside = dot(rc.ray.dir, hit.normal) > 0.0f ? 1 : 0;

    Color3f mediumFilter(1.0f);
    if (!rc.volumes.empty()) {
        rc.ray.segmentStart = origin;
        rc.result.volumeColor = Color3f(1.0f);
        // The current medium attenuates the segment from the offset origin to the hit; the factor
        // is applied below to whatever the hit yields.
        rc.volumes.current()->attenuate(rc);
        mediumFilter = rc.result.volumeColor;
    }

    if (shape.light >= 0) {
        // Emitters shine only from their front side.
        if (!rc.backside)
            rc.result.color = scene_.sphereLights[size_t(shape.light)].radiance * emissionWeight(rc, shape.light);
    } else {
        shadeSurface(rc, hit);
    }
    rc.result.color *= mediumFilter;
}

void RenderHost::shadeSurface(VRayContext& rc, const Hit& hit) {
    ThreadState& ts = threadOf(rc);
    ++ts.shadingPoints;
    VUtils::BSDFInterface* material = materialOf(scene_.shapes[size_t(hit.shape)]);
    if (!material) return;   // black, opaque

    // Every BSDF acquired here is returned below before the continuation ray is spawned.
    VUtils::BSDFSampler* bsdf = material->acquireBSDF(rc);
    if (!bsdf) {
        ++ts.acquireFailures;
        return;
    }
    ++ts.outstandingBsdfs;
    // Kept on the context while the BSDF is held so that children spawned by traceForward enter
    // this medium.
    rc.surfaceVolume = bsdf->getVolume();

    Color3f color(0.0f);
    Color3f through(1.0f);   // what the surface lets pass along the ray
    if (VUtils::BRDFSampler* brdf = bsdf->getBRDF(rc.backside)) {
        // Direct light is taken before traceForward, because traceForward writes into
        // rc.result.color, which is cleared first.
        const Color3f direct = directLight(rc, *brdf);
        rc.result.color = Color3f(0.0f);
        brdf->traceForward(rc, 1);
        color = rc.result.color + direct;
        through = rc.result.transp;
    }
    material->returnBSDF(rc, bsdf);
    --ts.outstandingBsdfs;
    // Cleared so that the continuation spawned below enters no medium of its own.
    rc.surfaceVolume = nullptr;

    // The straight continuation is traced only when the surface lets some light through and the
    // depth limit allows another ray.
    if (!isBlack(through) && rc.ray.rayDepth < options_.maxDepth) {
        VRayContext* child = newChild(rc, rc.ray.rayKind, Color3f(1.0f), rc.ray.rayFlags, rc.gnormal);
        // Same line, no density of its own: the continuation carries on the parent's sample.
        child->ray.setDirection(rc.ray.dir);
        traceRay(*child);
        color += through * child->result.color;
        releaseChild(child);
    }
    rc.result.color = color;
}

VUtils::LightListEntry* RenderHost::lightListEntry(VRayContext& rc) {
    ThreadState& ts = threadOf(rc);
    if (!rc.lightLists || !ts.lightLists) return nullptr;
    // When the low two bits of flags2 equal 2 the point is a scattering point and uses entry 0;
    // otherwise lightIndex is clamped to the table, so an index of 99 with 6 entries gives 5.
    const int index = (rc.isect.flags2 & 3u) == 2u ? 0 : std::min(std::max(rc.lightIndex, 0), ts.lightListCount - 1);
    return &ts.lightLists[index];
}

Color3f RenderHost::directLight(VRayContext& rc, VUtils::BRDFSampler& brdf) {
    const Vector3f p = rc.isect.wpoint;
    // On the back side both normals are flipped so they face the side being lit.
    const Vector3f gn = rc.realBackside ? -rc.gnormal : rc.gnormal;   // the side being lit
    const Vector3f n = rc.realBackside ? -rc.normal : rc.normal;
    const int nDirectional = int(scene_.directionalLights.size());
    // The per-light table of this point: what a white Lambert receives from each light, filled
    // for every light whatever the lighting mode.
    VUtils::LightListEntry* entry = lightListEntry(rc);
    if (entry) {
        // A new serial per filled table lets the context's currentId identify the entry just
        // written.
        rc.currentId = entry->id = ++threadOf(rc).lightListSerial;
        entry->lightMask = 0;
    }
    Color3f sum(0.0f);
    for (int i = 0; i < scene_.lightCount(); ++i) {
        // Directional lights occupy the first indices and are delta lights, so they are evaluated
        // in every lighting mode.
        const bool delta = i < nDirectional;
        const bool evaluated = delta || options_.lighting != LightingMode::BsdfSamplingOnly;
        const bool tabled = entry && i < VUtils::kLightingResultGroups;
        // A light is still sampled when only the table needs it, as in BSDF-only mode.
        if (!evaluated && !tabled) continue;
        LightSample ls;
        // Each light draws from its own pair of stream dimensions, 100 + 2i and 101 + 2i.
        if (!scene_.sampleLight(i, p, gn, rc.rng.valueAt(100 + 2 * i), rc.rng.valueAt(101 + 2 * i), ls)) continue;
        if (isBlack(ls.radiance)) continue;
        // Light from behind the lit side does not reach it (at a point without normal every
        // direction counts).
        if (lengthSqr(gn) > 0.0f && dot(ls.dir, gn) <= 0.0f) continue;
        float probability;
        Color3f light;
        if (ls.delta) {
            probability = kDeltaRayProbability;
            light = ls.radiance * (1.0f / kPi);
        } else {
            // In light-sampling-only mode area lights also pass the delta probability, the value
            // emissionWeight treats as not density-drawn.
            probability = options_.lighting == LightingMode::LightSamplingOnly ? kDeltaRayProbability
                                                                                 : rayProbability(ls.pdf);
            light = ls.radiance * (1.0f / (kPi * ls.pdf));
        }
        // The unshadowed value is kept for the BSDF alongside the shadowed one.
        Color3f unshadowed = light;
        const float eps = 1e-4f * originScale(p);
        const Vector3f origin = lengthSqr(gn) > 0.0f ? p + gn * (dot(ls.dir, gn) >= 0.0f ? eps : -eps) : p;
        // The distance is shortened by a relative 1e-4 so the shadow ray stops just short of the
        // light's surface.
        light *= shadowTransmittance(rc, origin, ls.dir, ls.distance * (1.0f - 1e-4f), ls.shape);
        if (tabled) {
            // The table stores what a white Lambert surface would receive: light times the clamped
            // cosine to the shading normal, or plain light when the point has no normal.
            const float cosine = lengthSqr(n) > 0.0f ? std::fmax(0.0f, dot(n, ls.dir)) : 1.0f;
            entry->colors[i] = light * cosine;
            entry->lightMask |= uint64_t(1) << i;
        }
        if (!evaluated) continue;
        sum += brdf.evaluate(rc, ls.dir, light, unshadowed, probability, 3);
        // Accumulators are scaled by 1 and flushed after each light, so nothing carries over to
        // the next one.
        brdf.scaleAccumulators(1.0f);
        brdf.flushAccumulators();
    }
    return sum;
}

// The renderer's diffuse-lighting evaluator: light that reaches the point from other surfaces,
// as a white Lambert surface reflects it (one cosine-weighted ray). Emitters the ray finds are
// left out unless light sampling skips them, since a BSDF's evaluate already took them.
Color3f RenderHost::diffuseLighting(VRayContext& rc) {
    // Returns black at the depth limit or for a context that hit nothing.
    if (rc.ray.rayDepth >= options_.maxDepth || !rc.isect.hit) return Color3f(0.0f);
    const Vector3f n = rc.realBackside ? -rc.normal : rc.normal;
    const Vector3f gn = rc.realBackside ? -rc.gnormal : rc.gnormal;
    VRayContext* child = newChild(rc, 2, Color3f(1.0f), 0x8002, gn);
    // The child's own stream supplies the direction, so it does not depend on how many numbers the
    // parent drew.
    const Vector3f local = sampleCosineHemisphere(child->rng.valueAt(1), child->rng.valueAt(2));
    const Vector3f d = normalize(Frame(n).toWorld(local));
    Color3f indirect(0.0f);
    // Directions that fall below the geometric side being lit, as the shading normal allows, give
    // no light.
    if (dot(d, gn) > 0.0f) {
        child->ray.setDirection(d);
        // The cosine density local.z / pi marks this ray as density-drawn for emissionWeight.
        child->ray.rayProbability = rayProbability(local.z / kPi);
        traceRay(*child);
        // A miss counts as an emitter because the environment then supplied the colour.
        const bool emitter = !child->isect.hit || scene_.shapes[size_t(child->isect.objectId)].light >= 0;
        if (!emitter || options_.lighting == LightingMode::BsdfSamplingOnly) indirect = child->result.color;
    }
    releaseChild(child);
    return indirect;
}

int RenderHost::misEnabled(const VRayContext&) { return options_.lighting == LightingMode::Mis ? 1 : 0; }

VRayContext* RenderHost::newChild(const VRayContext& parent, int rayKind, const Color3f& weight, uint64_t rayFlags,
                                  const Vector3f& normal) {
    ThreadState& ts = threadOf(parent);
    // Every child comes from its parent's thread pool and must be given back through releaseChild.
    auto* element = ts.contexts.take();
    ++ts.outstandingContexts;
    VRayContext& ch = *element;
    ch = VRayContext();
    ch.vray = this;
    ch.parent = &parent;
    ch.sampler = parent.sampler;
    ch.threadData = parent.threadData;
    ch.lightingAllocator = parent.lightingAllocator;
    ch.wantedMask = parent.wantedMask;
    ch.lightingResultFactor = parent.lightingResultFactor;
    ch.lightLists = ts.lightLists;
    // Children fill table entry depth + 2 of their parent, clamped to the table's last entry.
    ch.lightIndex = std::min(parent.ray.rayDepth + 2, ts.lightListCount - 1);
    ch.pixelX = parent.pixelX;
    ch.pixelY = parent.pixelY;
    ch.sampleIndex = parent.sampleIndex;
    // The child starts at the parent's hit and, until the caller sets one, goes on in the parent's
    // direction.
    ch.ray.origin = parent.isect.wpoint;
    ch.ray.setDirection(parent.ray.dir);
    ch.ray.segmentStart = ch.ray.origin;
    ch.ray.rayFlags = rayFlags;
    ch.ray.rayKind = rayKind;
    ch.ray.rayDepth = parent.ray.rayDepth + 1;
    ch.ray.weight = weight;
    ch.ray.pathWeight = parent.ray.pathWeight * weight;
    ch.ray.spawnNormal = normal;
    ch.ray.dPdx = parent.ray.dPdx;
    ch.ray.dPdy = parent.ray.dPdy;
    ch.ray.dDdx = parent.ray.dDdx;
    ch.ray.dDdy = parent.ray.dDdy;
    // Adds the parent's hit distance to the distance the parent had already travelled.
    ch.ray.travelled = parent.ray.travelled + parent.isect.wpointCoeff;
    // The child enters the medium of the BSDF its parent holds; mediaAt pushes it only when the
    // child heads into the surface.
    ch.ray.entryVolume = parent.surfaceVolume;
    ch.ray.entryNormal = parent.isect.faceNormal;
    ch.ray.originNormal = parent.isect.hit ? (parent.realBackside ? -parent.gnormal : parent.gnormal) : Vector3f(0.0f);
    // The parent's media, with the one it entered even when it was never traced itself (a
    // scattering point inside a medium spawns its next ray from such a context).
    ch.volumes = mediaAt(parent);
    // Children of one context get streams numbered 1, 2, 3 and so on, in spawn order.
    ch.rng = parent.rng.child(++parent.rng.spawned);
    return &ch;
}

void RenderHost::releaseChild(VRayContext* child) {
    // A null child is ignored.
    if (!child) return;
    ThreadState& ts = threadOf(*child);
    releaseLightingResults(*child);
    // The context returns to the pool of the thread whose data it carries.
    ts.contexts.giveBack(static_cast<VUtils::PoolElement<VRayContext>*>(child));
    --ts.outstandingContexts;
}

bool RenderHost::findIntersection(const VRayContext& rc, VUtils::IntersectionData& isect) {
    Hit hit;
    // Uses the same origin offset as traceRay but attenuates nothing and shades nothing.
    if (!scene_.intersect(offsetOrigin(rc.ray), rc.ray.dir, rc.ray.minDist, rc.ray.maxDist, hit)) return false;
    fillIntersection(hit, isect);
    return true;
}

void RenderHost::fillIntersection(const Hit& hit, VUtils::IntersectionData& isect) {
    // Fields not set below are reset to their defaults, so no data from an earlier hit survives.
    isect = VUtils::IntersectionData();
    isect.hit = true;
    isect.wpointCoeff = hit.t;
    isect.point = isect.wpoint = hit.point;
    isect.faceNormal = hit.normal;
    isect.uvw = hit.uvw;
    isect.dPdu = hit.dPdu;
    isect.dPdv = hit.dPdv;
    isect.objectId = hit.shape;
    isect.materialId = scene_.shapes[size_t(hit.shape)].material;
    isect.surface = surfaceObject();
}

VUtils::PluginBase* RenderHost::surfaceObject() { return options_.surfaceObjects ? &surface_ : nullptr; }

// A context's lighting-results buffer goes back to the allocator it came from when the context
// is done, so buffers are recycled instead of piling up.
void RenderHost::releaseLightingResults(VRayContext& rc) {
    // The pointer and mask are cleared, so a second call on the same context releases nothing
    // again.
    if (rc.lightingResults && rc.lightingAllocator) rc.lightingAllocator->deleteLightingResult(rc.lightingResults);
    rc.lightingResults = nullptr;
    rc.lightingMask = 0;
}

} // namespace vrayhost
