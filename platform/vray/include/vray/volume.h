// Participating media: the volume interface a BSDF may offer, the chain of media a ray is in,
// and the marker base of phase functions.
#pragma once

#include <vray/version.h>
#include <vray/pluginbase.h>

namespace VUtils {

class VRayContext;

#if ORV_VRAY_VERSION >= 6
class VRayVolume : public PluginInterface {
public:
    InterfaceID interfaceId() const override { return EXT_VRAY_VOLUME; }
    const char* interfaceName() const override { return "EXT_VRAY_VOLUME"; }
#else
class VRayVolume {
public:
    virtual ~VRayVolume() = default;
#endif
    // Attenuates the segment from rc.ray.segmentStart to rc's hit point: multiplies
    // rc.result.volumeColor (and sets volumeColor2 and volumeTransp).
    virtual void attenuate(VRayContext& rc) = 0;
    virtual float queryIor() = 0;
    virtual int volumeFlags() { return 0; }
};

// Base of phase functions that act as a BRDF at a scattering point.
class VolumeBRDF {
public:
    virtual ~VolumeBRDF() = default;
    virtual int isPhaseFunction() const { return 1; }
};

// The media a ray travels in, innermost last.
class VolumeChain {
public:
    static constexpr int kCapacity = 8;

    bool empty() const { return count_ == 0; }
    int size() const { return count_; }
    VRayVolume* current() const { return count_ ? entries_[count_ - 1] : nullptr; }
    // Entering a medium; false (and no change) when the chain is full.
    bool push(VRayVolume* v) {
        if (!v || count_ == kCapacity) return false;
        entries_[count_++] = v;
        return true;
    }
    // Leaving the innermost medium.
    void next() {
        if (count_) --count_;
    }
    void clear() { count_ = 0; }

private:
    VRayVolume* entries_[kCapacity] = {};
    int count_ = 0;
};

} // namespace VUtils
