// The renderer object that plug-in hooks receive: thread count and log sink.
#pragma once

namespace VUtils {

class LogSink;

class VRayRenderer {
public:
    virtual ~VRayRenderer() = default;
    virtual int renderThreadCount() const = 0;
    // May be null: nothing is logged then.
    virtual LogSink* logSink() const = 0;
    virtual int frameIndex() const { return 0; }
};

} // namespace VUtils
