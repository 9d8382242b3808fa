/*
 * Describes texture samplers for the renderer: a plug-in fills an MSamplerStateDesc, acquires an
 * MSamplerState for it and hands that state back through releaseSamplerState; describe and
 * liveSamplerStates let the renderer read a state's description back and count the states not yet
 * released.
 */
#pragma once

#include <cstddef>

namespace MHWRender {

class MSamplerState {
public:
    // Filter codes in Direct3D 11's numbering.
    enum TextureFilter { kMinMagMipPoint = 0x00, kMinMagMipLinear = 0x15, kAnisotropic = 0x55 };
    enum TextureAddress { kTexWrap = 1, kTexMirror = 2, kTexClamp = 3, kTexBorder = 4 };
};

// The defaults give linear filtering and wrapping on all three axes, with no LOD bias.
struct MSamplerStateDesc {
    MSamplerState::TextureFilter filter = MSamplerState::kMinMagMipLinear;
    MSamplerState::TextureAddress addressU = MSamplerState::kTexWrap;
    MSamplerState::TextureAddress addressV = MSamplerState::kTexWrap;
    MSamplerState::TextureAddress addressW = MSamplerState::kTexWrap;
    float mipLODBias = 0.0f;
    unsigned int maxAnisotropy = 1;
    float borderColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float minLOD = 0.0f;
    float maxLOD = 3.402823466e+38f;
};

class MStateManager {
public:
    static const MSamplerState* acquireSamplerState(const MSamplerStateDesc& description);
    static void releaseSamplerState(const MSamplerState* state);

    // The renderer's side.
    static const MSamplerStateDesc* describe(const MSamplerState* state);
    static std::size_t liveSamplerStates();
};

} // namespace MHWRender
