// The BRDF and BSDF interfaces the renderer shades with. Slot order is the renderer's: 21
// operations in BRDFSampler, 24 with ORV_VRAY_VERSION 6.
#pragma once

#include <vray/version.h>
#include <vray/context.h>
#include <vray/renderchannels.h>
#include <vray/simd.h>

namespace VUtils {

class VRayVolume;

class BRDFSampler {
public:
    virtual ~BRDFSampler() = default;
    // Diffuse colour; may filter the light colour passed on to what lies behind.
    virtual simd::Color3f getDiffuseColor(simd::Color3f& lightColor) = 0;
    virtual simd::Vector3f getDiffuseNormal(const VRayContext& rc) { return rc.normal; }
    // Total reflectance; may filter the light colour likewise.
    virtual simd::Color3f getReflectance(simd::Color3f& lightColor) = 0;
#if ORV_VRAY_VERSION >= 6
    virtual simd::Color3f getAuxColor() { return simd::Color3f(0.0f); }
#endif
    // Light arriving from `direction` (unit, world): lightColor is the light's contribution as
    // the renderer hands it (radiance / (pi * density), see README), origLightColor the same
    // without shadowing, probLight the light's ray probability (2 pi * density). Bit 0 of flags
    // asks for diffuse lobes, bit 1 for specular ones. May filter both colours in place.
    virtual simd::Color3f evaluate(const VRayContext& rc, const simd::Vector3f& direction,
                                   simd::Color3f& lightColor, simd::Color3f& origLightColor,
                                   float probLight, int flags) = 0;
    virtual void scaleAccumulators(float) {}
    virtual void flushAccumulators() {}
    virtual int getKindFlags() { return 1; }
    // Traces what the BSDF reflects and adds it to rc.result.color. The renderer's part sets the
    // coverage results from the transparency.
    virtual void traceForward(VRayContext& rc, int doDiffuse) {
        (void)doDiffuse;
        const simd::Color3f t = getTransparency();
        rc.result.transp = t;
        rc.result.alpha = simd::Color3f(1.0f) - t;
        rc.result.alphaTransp = t;
    }
    virtual int getNumSamples(const VRayContext&) { return 0; }
    virtual simd::Color3f getTransparency() { return simd::Color3f(0.0f); }
    // Four slots the renderer keeps; nothing here calls or needs them.
    virtual int reserved0() { return 0; }
    virtual int reserved1() { return 0; }
    virtual int reserved2() { return 0; }
    virtual int reserved3() { return 0; }
    virtual const RenderChannelsInfo* getRenderChannels() { return nullptr; }
    virtual int reserved4() { return 0; }
    virtual int reserved5() { return 0; }
    virtual int reserved6() { return 0; }
    virtual int reserved7() { return 0; }
    virtual int reserved8() { return 0; }
#if ORV_VRAY_VERSION >= 6
    virtual int reserved9() { return 0; }
    virtual int reserved10() { return 0; }
#endif
};

class BSDFSampler {
public:
    virtual ~BSDFSampler() = default;
    // The BRDF for a side (the context's backside indicator); null: nothing on that side.
    virtual BRDFSampler* getBRDF(int side) = 0;
    virtual void traceBSDFForward(VRayContext& rc, int doDiffuse) {
        if (BRDFSampler* brdf = getBRDF(rc.backside)) brdf->traceForward(rc, doDiffuse);
    }
    virtual simd::Color3f getBSDFTransparency(const VRayContext& rc) {
        BRDFSampler* brdf = getBRDF(rc.backside);
        return brdf ? brdf->getTransparency() : simd::Color3f(1.0f);
    }
    virtual VRayVolume* getVolume() { return nullptr; }
};

} // namespace VUtils
