// The test module loaded through max-host, a scene and material editor on it, and material files
// written with the decoding library's writer.
#pragma once

#include "TestObjects.h"

#include <maxhost/materialeditor.h>
#include <maxhost/params.h>
#include <maxhost/pluginmodule.h>
#include <maxhost/scene.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace maxfixtures {

// A fresh directory, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::wstring path() const;
    // A material file holding one SVBRDF material per name ("" gives a material without a name).
    std::wstring writeMaterials(const std::string& fileName, const std::vector<std::wstring>& names) const;

private:
    std::string path_;
};

// The module, shared by every test of the program (loaded once, as the application does).
maxhost::PluginModule& testModule();
ClassDesc2* materialDesc();
ClassDesc2* textureDesc();

// A scene with one fresh object of the class, and typed views of it.
struct Objects {
    maxhost::Scene scene{{&testModule()}};
    TestOrvMaterial* newMaterial();
    TestOrvTexture* newTexture();
};

inline IParamBlock2* blockOf(MtlBase* object) { return object->ParamBlockAt(0); }
// Sets by internal name; fails the test when the block refuses.
void set(MtlBase* object, const wchar_t* name, const std::wstring& value, TimeValue t = 0);
std::wstring get(MtlBase* object, const wchar_t* name, TimeValue t = 0);
void evaluate(MtlBase* object, TimeValue t = 0);

// Files opened by the decoding library so far (each listing opens its file once).
std::int64_t filesOpened();

} // namespace maxfixtures
