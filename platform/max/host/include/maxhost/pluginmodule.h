// A plug-in module loaded the way the application loads it: through its exports only.
#pragma once

#include <maxsdk/classdesc.h>
#include <maxsdk/types.h>
#include <maxsdk/plugin.h>
#include <winapi/module.h>

#include <memory>
#include <string>
#include <vector>

namespace maxhost {

class PluginModule {
public:
    // Loads the module (its DllMain runs with DLL_PROCESS_ATTACH); null with a reason when the
    // module cannot be loaded or lacks one of the four exports.
    static std::unique_ptr<PluginModule> load(const std::wstring& path, std::string& error);
    // Unloads it (DllMain runs with DLL_PROCESS_DETACH).
    ~PluginModule();
    PluginModule(const PluginModule&) = delete;
    PluginModule& operator=(const PluginModule&) = delete;

    HMODULE handle() const { return handle_; }
    std::wstring description() const;
    int classCount() const;
    // LibClassDesc of the index, as the module answers (null for indices it does not know).
    ClassDesc* classDesc(int index) const;
    ULONG version() const;
    // The renderer version the module is built for, from its note (vray/versionnote.h); 0 when
    // it carries none or contradictory ones.
    int rendererVersion() const;
    // The module's entry point, for calls with other reasons.
    DllEntryPoint entryPoint() const;
    // The non-null descriptors of indices 0 .. classCount() - 1.
    std::vector<ClassDesc*> classes() const;
    // The descriptor of a class, or null.
    ClassDesc* find(const Class_ID& id, SClass_ID superClass) const;
    ClassDesc* findByName(const std::wstring& internalName) const;

private:
    PluginModule() = default;
    HMODULE handle_ = nullptr;
    LibDescriptionFunction description_ = nullptr;
    LibNumberClassesFunction count_ = nullptr;
    LibClassDescFunction classDesc_ = nullptr;
    LibVersionFunction version_ = nullptr;
};

} // namespace maxhost
