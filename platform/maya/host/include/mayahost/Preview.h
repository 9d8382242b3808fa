// The viewport renderer of the host: draws a node the way viewport 2.0 does, through its
// shading override and shade fragment. The fragment's GLSL implementation is stitched into
// a small program and run offscreen on Mesa's software OpenGL, lighting a sphere or a plane.
#pragma once

#include <maya/MPxSurfaceShadingNodeOverride.h>

#include <array>
#include <map>
#include <string>
#include <vector>

namespace mayahost {

struct FragmentParameter {
    std::string type;  // "float", "float2", "float3", "texture2", "sampler"
    std::string name;
    std::string semantic;
    std::string flags;
};

struct FragmentImplementation {
    std::string render;
    std::string language;
    std::string languageVersion;
    std::string functionName;
    std::string source;
};

struct ShadeFragment {
    std::string name;
    std::vector<FragmentParameter> properties;
    std::vector<FragmentParameter> outputs;
    std::vector<FragmentImplementation> implementations;

    const FragmentImplementation* implementation(const std::string& language) const;
};

// False with a reason when the text is not a well-formed shade fragment.
bool parseShadeFragment(const std::string& xml, ShadeFragment& fragment, std::string& error);

// The fragment shader around the fragment's GLSL function: varying inputs by semantic,
// uniforms under their resolved names, the first output as the pixel colour.
bool stitchFragmentShader(const ShadeFragment& fragment, const std::map<std::string, std::string>& resolvedNames,
                          std::string& source, std::string& error);

enum class PreviewShape { Sphere, Plane };

struct PreviewSettings {
    PreviewShape shape = PreviewShape::Sphere;
    int size = 128;
    // Towards the light, in world space; the camera looks down -z.
    std::array<float, 3> lightDirection{0.0f, 0.0f, 1.0f};
    std::array<float, 3> lightIntensity{1.0f, 1.0f, 1.0f};
};

// Linear RGBA floats, top row first.
struct PreviewImage {
    int width = 0;
    int height = 0;
    std::vector<float> rgba;
    const float* pixel(int x, int y) const { return &rgba[(static_cast<std::size_t>(y) * width + x) * 4]; }
};

struct PreviewResult {
    bool ok = false;
    std::string error;
    std::string fragmentShader;
    PreviewImage image;
};

// Asks the override for its fragment and parameters (fragment name, mappings, refresh from
// the node, shader parameters) and draws.
PreviewResult drawPreview(MHWRender::MPxSurfaceShadingNodeOverride& shadingOverride, const PreviewSettings& settings);

// 8-bit sRGB-free PNG of the image (values clamped to [0, 1]).
bool writePng(const std::string& path, const PreviewImage& image, std::string& error);

} // namespace mayahost
