// The name registries exist as soon as a module that links the library is loaded, even when
// the module itself never names them.
#include "materialdata/NameRegistry.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

class LoadedModule {
public:
    explicit LoadedModule(const char* path) : handle_(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {}
    ~LoadedModule() {
        if (handle_ != nullptr) dlclose(handle_);
    }
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    explicit operator bool() const { return handle_ != nullptr; }
    // Looks in the module and what it loaded, never in this test binary.
    template <typename Function> Function* find(const char* name) const {
        return reinterpret_cast<Function*>(dlsym(handle_, name));
    }

private:
    void* handle_;
};

TEST(NameRegistriesAtLoad, AModuleThatNamesNoRegistryStillBuildsItsOwn) {
    const LoadedModule module(REGISTRY_PROBE_MODULE);
    ASSERT_TRUE(module) << dlerror();
    auto* usesLibrary = module.find<int()>("registryProbeUsesTheLibrary");
    ASSERT_NE(usesLibrary, nullptr);
    EXPECT_EQ(usesLibrary(), 1);

    // The module holds its own copy of the static library; ask that copy, which only reports.
    auto* built = module.find<int()>("orvNameRegistriesBuilt");
    ASSERT_NE(built, nullptr) << "the registries' initialiser was left out of the module";
    EXPECT_NE(built, &orvNameRegistriesBuilt) << "the module's copy, not this binary's";
    EXPECT_EQ(built(), 2) << "both registries are built while the module loads";
}

} // namespace
