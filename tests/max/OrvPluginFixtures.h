// The shipped plug-in module loaded through max-host, and material files with the textures the
// material and texture-map tests look up.
#pragma once

#include <MaxOrvClassDesc.h>
#include <MaxOrvMaterial.h>
#include <MaxOrvTexture.h>

#include <OrvDecoding/OrvWriter.h>
#include <maxhost/params.h>
#include <maxhost/pluginmodule.h>
#include <maxhost/scene.h>
#include <vray/context.h>

#include <cstdint>
#include <functional>
#include <string>

namespace orvplugin {

maxhost::PluginModule& module();
MaxOrvClassDescBase* materialDesc();
MaxOrvClassDescBase* textureDesc();

// One texture of a material file: channel c of pixel (x, y).
struct TextureSpec {
    std::string name;
    std::uint32_t width, height, channels;
    float widthMm, heightMm;
    std::function<float(std::uint32_t x, std::uint32_t y, std::uint32_t c)> value;
};

// A file in a fresh temporary directory with one SVBRDF material: the textures every SVBRDF
// needs (constant 0.25, 10 mm square), with those of `textures` replacing or adding to them.
std::wstring writeMaterial(const std::string& fileName, const std::vector<TextureSpec>& textures);

// A file of `materials` materials of `representations` representations each, all as above
// without extra textures.
std::wstring writeMaterials(const std::string& fileName, int materials, int representations);

// Writes `file` into the same temporary directory and answers its full path.
std::wstring writeOrvFile(const orv::writer::File& file, const std::string& fileName);

struct Objects {
    maxhost::Scene scene{{&module()}};
    MaxOrvMaterial* newMaterial();
    MaxOrvTexture* newTexture();
};

void set(MtlBase* object, const wchar_t* name, const std::wstring& value, TimeValue t = 0);
void evaluate(MtlBase* object, TimeValue t = 0);

// A renderer context of `core` hitting, straight from above, a surface that faces +z at the
// origin: enough for a material to hand out and set up one BSDF. Shade it inside a
// VRayShadeContext, as the renderer does in the application.
VUtils::VRayContext contextFromAbove(VUtils::VRayCore* core);

} // namespace orvplugin
