/*
 * Builds the shared pieces of the host-object tests. A temporary directory writes SVBRDF material
 * files through the decoding library's writer, and the test plug-in module is loaded once through
 * max-host along with its material and texture class descriptions. Helpers create objects in a
 * scene, set and read parameters by name, and evaluate an object at a time. Each Objects builds
 * its scene from testModule, so the first Objects loads the module.
 */
#include "MaxFixtures.h"

#include <OrvDecoding/OrvDecoding.h>
#include <OrvDecoding/OrvWriter.h>

#include <boost/filesystem.hpp>

#include <cstdlib>
#include <stdexcept>

namespace maxfixtures {

namespace w = orv::writer;

namespace {

// Each byte becomes one wide character, which keeps ASCII paths and names unchanged.
std::wstring widen(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// Every representation written here is the same: 2x2 pixels over 10 mm square, with the
// DiffuseColor, SpecularColor and SpecularLobe textures all filled with 0.25.
w::Representation svbrdf() {
    w::Representation r;
    r.description = L"SVBRDF";
    r.compatibilityClass = "OrvSvbrdfGGX";
    r.compatibilityVersion = 1;
    r.colorSpace = "sRGB,E";
    r.widthPixel = 2;
    r.heightPixel = 2;
    r.widthMM = 10.0f;
    r.heightMM = 10.0f;
    r.root.representationClass = "SVBRDF";
    r.root.specularModelType = "com.lumeq.GGXSpecularModel";
    for (const auto& [name, channels] : {std::pair<const char*, std::uint32_t>{"DiffuseColor", 3},
                                         {"SpecularColor", 3}, {"SpecularLobe", 2}}) {
        w::Texture t = w::Texture::make(name, w::TextureKind::Data, 2, 2, channels, 10.0f, 10.0f);
        for (float& s : t.samples) s = 0.25f;
        r.root.textures.push_back(t);
    }
    return r;
}

} // namespace

TempDir::TempDir() {
    std::string pattern = (boost::filesystem::temp_directory_path() / "orv-max-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in place, so pattern ends up holding the created
    // directory's path.
    if (mkdtemp(&pattern[0]) == nullptr) throw std::runtime_error("cannot create a temporary directory");
    path_ = pattern;
}

TempDir::~TempDir() {
    boost::system::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    boost::filesystem::remove_all(path_, ignored);
}

std::wstring TempDir::path() const { return widen(path_); }

std::wstring TempDir::writeMaterials(const std::string& fileName, const std::vector<std::wstring>& names) const {
    w::File file;
    for (const std::wstring& name : names) {
        w::Material m;
        m.displayName = name;
        m.representations.push_back(svbrdf());
        file.materials.push_back(m);
    }
    const std::string full = path_ + "/" + fileName;
    w::writeFile(file, full);
    return widen(full);
}

maxhost::PluginModule& testModule() {
    // A function-local static loads the module once per program. If the lambda throws, the static
    // stays uninitialised and the next call tries again.
    static std::unique_ptr<maxhost::PluginModule> module = [] {
        std::string error;
        auto m = maxhost::PluginModule::load(widen(MAX_TEST_MODULE_PATH), error);
        if (!m) throw std::runtime_error(error);
        return m;
    }();
    return *module;
}

// Index 0 is the material and index 1 the texture map, the order in which the test module's
// LibClassDesc hands them out.
ClassDesc2* materialDesc() { return static_cast<ClassDesc2*>(testModule().classDesc(0)); }
ClassDesc2* textureDesc() { return static_cast<ClassDesc2*>(testModule().classDesc(1)); }

TestOrvMaterial* Objects::newMaterial() {
    Mtl* m = maxhost::asMtl(scene.create(materialDesc()));
    return static_cast<TestOrvMaterial*>(m);
}

TestOrvTexture* Objects::newTexture() {
    Texmap* m = maxhost::asTexmap(scene.create(textureDesc()));
    return static_cast<TestOrvTexture*>(m);
}

void set(MtlBase* object, const wchar_t* name, const std::wstring& value, TimeValue t) {
    EXPECT_TRUE(maxhost::setParam(blockOf(object), name, value, t)) << "cannot set " << std::string(name, name + std::wcslen(name));
}

std::wstring get(MtlBase* object, const wchar_t* name, TimeValue t) {
    const ParamDef* def = maxhost::findParam(blockOf(object), name);
    return def ? maxhost::formatParam(blockOf(object), *def, t) : L"<none>";
}

void evaluate(MtlBase* object, TimeValue t) {
    Interval valid = FOREVER;
    object->UpdateAtTime(t, valid);
}

std::int64_t filesOpened() { return orv::decoding::v1_9::orvGetCounters().filesOpened; }

} // namespace maxfixtures
