// The render-element set of a shading context: channels addressed by alias id.
#pragma once

#include <vray/simd.h>

#include <vector>

namespace VUtils {

class VRayContext;

class RenderChannel {
public:
    virtual ~RenderChannel() = default;
    virtual int aliasId() const = 0;
    // Values of one write: three for a colour, more for some channels (normals: six).
    virtual void write(const VRayContext& rc, const float* values, int count) = 0;
    virtual void reset(int mode) = 0;
};

class RenderElementSet {
public:
    void addChannel(RenderChannel* channel) {
        if (channel) channels_.push_back(channel);
    }
    bool has(int alias) const {
        for (RenderChannel* c : channels_)
            if (c->aliasId() == alias) return true;
        return false;
    }
    // Hands the values to every channel carrying the alias; an alias without a channel is skipped.
    void write(const VRayContext& rc, int alias, const float* values, int count) const {
        for (RenderChannel* c : channels_)
            if (c->aliasId() == alias) c->write(rc, values, count);
    }
    void writeColor(const VRayContext& rc, int alias, const simd::Color3f& color) const {
        write(rc, alias, color.f, 3);
    }
    // Mode 1 discards what the current sample has written so far.
    void reset(int mode) const {
        for (RenderChannel* c : channels_) c->reset(mode);
    }
    int channelCount() const { return int(channels_.size()); }
    RenderChannel* channel(int i) const { return channels_[size_t(i)]; }

private:
    std::vector<RenderChannel*> channels_;
};

} // namespace VUtils
