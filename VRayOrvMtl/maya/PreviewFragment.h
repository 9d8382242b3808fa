// The shade fragment that draws "OrvMaterial" nodes in the viewport: a Lambert term times
// the preview texture, repeated at the material's physical scale.
#pragma once

namespace orvmaya {

constexpr const char* kPreviewFragmentName = "orvPreviewFragment";

// The fragment's XML, with its Cg, HLSL and GLSL implementations.
const char* previewFragmentXml();

} // namespace orvmaya
