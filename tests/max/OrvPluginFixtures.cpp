/*
 * Writes material files for the shipped plug-in's tests into one temporary directory that lives
 * until the program ends, and loads the plug-in module once through max-host. writeMaterial and
 * writeMaterials build SVBRDF representations from TextureSpec lists, turning each spec into a
 * writer texture by calling its value function per pixel and channel. writeOrvFile places every
 * file in the shared directory. Objects, set, evaluate and contextFromAbove then let the tests
 * create the plug-in's material and texture map, set parameters by name and shade one point.
 */
#include "OrvPluginFixtures.h"

#include <OrvDecoding/OrvWriter.h>

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <cstdlib>
#include <cwchar>
#include <memory>
#include <stdexcept>

namespace orvplugin {

namespace w = orv::writer;

namespace {

// One wide character per byte, which keeps ASCII paths unchanged.
std::wstring widen(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// Made at the first material file, removed with everything in it when the program ends.
class TempDir {
public:
    TempDir() {
        std::string pattern = (boost::filesystem::temp_directory_path() / "orv-plugin-XXXXXX").string();
        if (mkdtemp(&pattern[0]) == nullptr) throw std::runtime_error("cannot create a temporary directory");
        path = pattern;
    }
    ~TempDir() {
        boost::system::error_code ignored;
        boost::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

const std::string& tempDir() {
    // A function-local static: the directory is made at the first call and removed by its
    // destructor when the program exits.
    static const TempDir dir;
    return dir.path;
}

w::Texture textureFrom(const TextureSpec& spec) {
    w::Texture t = w::Texture::make(spec.name, w::TextureKind::Data, spec.width, spec.height, spec.channels,
                                    spec.widthMm, spec.heightMm);
    // Every pixel and channel calls the spec's value function once, so each spec needs a callable
    // value.
    for (std::uint32_t y = 0; y < spec.height; ++y)
        for (std::uint32_t x = 0; x < spec.width; ++x)
            for (std::uint32_t c = 0; c < spec.channels; ++c) t.at(x, y, c) = spec.value(x, y, c);
    return t;
}

} // namespace

namespace {

w::Representation svbrdfRepresentation(const std::vector<TextureSpec>& textures) {
    w::Representation r;
    r.description = L"SVBRDF";
    r.compatibilityClass = "OrvSvbrdfGGX";
    r.colorSpace = "sRGB,E";
    r.widthPixel = 2;
    r.heightPixel = 2;
    r.widthMM = 10.0f;
    r.heightMM = 10.0f;
    r.root.representationClass = "SVBRDF";
    r.root.specularModelType = "com.lumeq.GGXSpecularModel";
    std::vector<TextureSpec> all = {{"DiffuseColor", 2, 2, 3, 10.0f, 10.0f, nullptr},
                                    {"SpecularColor", 2, 2, 3, 10.0f, 10.0f, nullptr},
                                    {"SpecularLobe", 2, 2, 2, 10.0f, 10.0f, nullptr}};
    // The three base textures get a constant 0.25 before any caller spec can replace them.
    for (TextureSpec& base : all) base.value = [](std::uint32_t, std::uint32_t, std::uint32_t) { return 0.25f; };
    // A spec whose name matches an entry replaces it, and any other is appended. Appended specs
    // join the list, so a later spec with the same new name replaces the earlier one: among
    // duplicates, the last wins.
    for (const TextureSpec& spec : textures) {
        bool replaced = false;
        for (TextureSpec& base : all) {
            if (base.name == spec.name) {
                base = spec;
                replaced = true;
            }
        }
        if (!replaced) all.push_back(spec);
    }
    for (const TextureSpec& spec : all) r.root.textures.push_back(textureFrom(spec));
    return r;
}

} // namespace

std::wstring writeMaterial(const std::string& fileName, const std::vector<TextureSpec>& textures) {
    w::Material m;
    m.displayName = L"Test";
    m.representations.push_back(svbrdfRepresentation(textures));
    w::File file;
    file.materials.push_back(m);
    return writeOrvFile(file, fileName);
}

// Materials are named Material 0, Material 1 and so on, and each representation uses only the base
// textures.
std::wstring writeMaterials(const std::string& fileName, int materials, int representations) {
    w::File file;
    for (int i = 0; i < materials; ++i) {
        w::Material m;
        m.displayName = L"Material " + std::to_wstring(i);
        for (int k = 0; k < representations; ++k) m.representations.push_back(svbrdfRepresentation({}));
        file.materials.push_back(m);
    }
    return writeOrvFile(file, fileName);
}

std::wstring writeOrvFile(const w::File& file, const std::string& fileName) {
    // tempDir creates the directory on first use, so the first file written brings it into being.
    const std::string full = tempDir() + "/" + fileName;
    w::writeFile(file, full);
    return widen(full);
}

maxhost::PluginModule& module() {
    static std::unique_ptr<maxhost::PluginModule> loaded = [] {
        std::string error;
        auto m = maxhost::PluginModule::load(widen(ORV_PLUGIN_MODULE_PATH), error);
        if (!m) throw std::runtime_error(error);
        return m;
    }();
    return *loaded;
}

// Index 0 is the material class and index 1 the texture map class.
MaxOrvClassDescBase* materialDesc() { return static_cast<MaxOrvClassDescBase*>(module().classDesc(0)); }
MaxOrvClassDescBase* textureDesc() { return static_cast<MaxOrvClassDescBase*>(module().classDesc(1)); }

MaxOrvMaterial* Objects::newMaterial() {
    return static_cast<MaxOrvMaterial*>(maxhost::asMtl(scene.create(materialDesc())));
}

MaxOrvTexture* Objects::newTexture() {
    return static_cast<MaxOrvTexture*>(maxhost::asTexmap(scene.create(textureDesc())));
}

void set(MtlBase* object, const wchar_t* name, const std::wstring& value, TimeValue t) {
    EXPECT_TRUE(maxhost::setParam(object->ParamBlockAt(0), name, value, t))
        << "cannot set " << std::string(name, name + std::wcslen(name));
}

void evaluate(MtlBase* object, TimeValue t) {
    Interval valid = FOREVER;
    object->UpdateAtTime(t, valid);
}

// The ray points down -z onto a surface whose shading, geometric and face normals all face +z.
// Setting hit marks the context as an intersection.
VUtils::VRayContext contextFromAbove(VUtils::VRayCore* core) {
    VUtils::VRayContext rc;
    rc.vray = core;
    rc.ray.setDirection(VUtils::simd::Vector3f(0.0f, 0.0f, -1.0f));
    rc.normal = rc.gnormal = rc.isect.faceNormal = VUtils::simd::Vector3f(0.0f, 0.0f, 1.0f);
    rc.isect.hit = true;
    return rc;
}

} // namespace orvplugin
