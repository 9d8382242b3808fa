// Render settings that shading code reads through the context.
#pragma once

#include <cstdint>

namespace VUtils {

struct RenderSettings {
    // Tracing of reflections and refractions at all; read first when a BSDF decides to trace.
    int reflectionsOn = 1;
    // Depth limits: rays whose flags contain a bit of 0x1010 stop at max(maxReflectDepth,
    // maxRefractDepth); other rays at max(maxGIDepth, depthCapOn ? depthCap : 0).
    int maxReflectDepth = 5;
    int maxRefractDepth = 5;
    int maxGIDepth = 3;
    int depthCapOn = 0;
    int depthCap = 0;
    // Bit 1 (value 2): normal render elements are wanted.
    uint32_t renderFlags = 0;
};

} // namespace VUtils
