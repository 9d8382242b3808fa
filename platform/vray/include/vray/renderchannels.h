// Channel sets a BSDF reports it writes (render elements, by alias id).
#pragma once

namespace VUtils {

struct RenderChannelsInfo {
    const int* aliases = nullptr;
    int count = 0;

    bool contains(int alias) const {
        for (int i = 0; i < count; ++i)
            if (aliases[i] == alias) return true;
        return false;
    }

    // The channels of reflective surfaces: lighting, diffuse, specular, reflection, coat,
    // sheen, refraction, shadow and normals.
    static const RenderChannelsInfo reflectChannels;
};

} // namespace VUtils
