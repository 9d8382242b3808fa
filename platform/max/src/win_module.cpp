/*
 * Maps Windows-style module calls onto the POSIX dynamic loader and keeps a list of modules keyed
 * by base address. Real modules come from dlopen; their base is read through dladdr of DllMain or
 * from the link map, and they carry a load count. Virtual modules hold a copy of a resource table
 * and use the address of a one-byte heap allocation as their base. One mutex guards the list and
 * the last loader error, and it is released around DllMain calls. Resource lookup reads virtual
 * tables through virtualModuleResources.
 */
#include "win_internal.h"

#include <winapi/module.h>

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace win {

namespace {

struct LoadedModule {
    HMODULE base = nullptr;
    void* handle = nullptr;  // the dynamic loader's handle; null for virtual modules
    std::wstring path;
    // Number of LoadLibraryW calls not yet matched by FreeLibrary. Virtual modules start at 1, and
    // FreeLibrary rejects them, so their count never changes.
    int loads = 0;
    std::unique_ptr<ResourceTable> resources;  // virtual modules only
    std::unique_ptr<char> token;  // gives a virtual module a unique address
};

// Function-local statics are built on first use, so the lock and list are ready whatever the
// static initialisation order.
std::mutex& modulesMutex() {
    static std::mutex mutex;
    return mutex;
}

std::vector<LoadedModule>& modules() {
    static std::vector<LoadedModule> list;
    return list;
}

std::string& loaderError() {
    static std::string text;
    return text;
}

void setLoaderError(const std::string& text) {
    std::lock_guard<std::mutex> lock(modulesMutex());
    loaderError() = text;
}

HMODULE baseOfHandle(void* handle) {
    // The base the module's own code sees (dladdr of its symbols), so that handles and resource
    // lookups agree.
    if (void* symbol = dlsym(handle, "DllMain")) {
        Dl_info info{};
        if (dladdr(symbol, &info) != 0 && info.dli_fbase != nullptr) return info.dli_fbase;
    }
    link_map* map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr) {
        return reinterpret_cast<HMODULE>(map->l_addr);
    }
    return nullptr;
}

// Linear search; the caller must hold modulesMutex.
LoadedModule* findByBase(HMODULE base) {
    for (LoadedModule& m : modules()) {
        if (m.base == base) return &m;
    }
    return nullptr;
}

} // namespace

std::string lastLoaderError() {
    std::lock_guard<std::mutex> lock(modulesMutex());
    return loaderError();
}

HMODULE registerVirtualModule(const std::wstring& name, const ResourceTable& resources) {
    LoadedModule m;
    m.token.reset(new char(0));
    // The heap byte's address is the handle, so it cannot coincide with any other live module's
    // base.
    m.base = m.token.get();
    m.path = name;
    m.loads = 1;
    m.resources.reset(new ResourceTable(resources));
    std::lock_guard<std::mutex> lock(modulesMutex());
    modules().push_back(std::move(m));
    return modules().back().base;
}

void unregisterVirtualModule(HMODULE module) {
    std::lock_guard<std::mutex> lock(modulesMutex());
    auto& list = modules();
    // Only entries without a loader handle are removed, so a real module sharing the value is
    // never dropped here.
    list.erase(std::remove_if(list.begin(), list.end(),
                              [module](const LoadedModule& m) { return m.base == module && m.handle == nullptr; }),
               list.end());
}

namespace detail {

const ResourceTable* virtualModuleResources(HINSTANCE module) {
    std::lock_guard<std::mutex> lock(modulesMutex());
    LoadedModule* m = findByBase(module);
    return m ? m->resources.get() : nullptr;
}

HINSTANCE moduleOfAddress(const void* address) {
    Dl_info info{};
    if (dladdr(address, &info) == 0) return nullptr;
    return info.dli_fbase;
}

} // namespace detail

} // namespace win

HMODULE LoadLibraryW(LPCWSTR path) {
    if (path == nullptr) return nullptr;
    // The path is encoded as UTF-8 for dlopen. RTLD_LOCAL keeps the module's symbols out of the
    // global namespace.
    void* handle = dlopen(win::detail::toUtf8(path).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = dlerror();
        win::setLoaderError(reason ? reason : "cannot load module");
        return nullptr;
    }
    const HMODULE base = win::baseOfHandle(handle);
    {
        std::lock_guard<std::mutex> lock(win::modulesMutex());
        // If a module is already listed under the same base, it is not attached again. Its count
        // rises and the extra loader handle is closed at once, so DllMain runs only on the first
        // load.
        if (win::LoadedModule* known = win::findByBase(base)) {
            ++known->loads;
            dlclose(handle);  // the first handle keeps it loaded
            return base;
        }
        win::LoadedModule m;
        m.base = base;
        m.handle = handle;
        m.path = path;
        m.loads = 1;
        win::modules().push_back(std::move(m));
    }
    // The entry point runs without the module list locked: it may look modules up itself.
    if (auto entry = reinterpret_cast<DllEntryPoint>(dlsym(handle, "DllMain"))) {
        // A refused attach gets a matching detach. The entry is then removed and the error
        // recorded before the handle is closed.
        if (!entry(base, DLL_PROCESS_ATTACH, nullptr)) {
            entry(base, DLL_PROCESS_DETACH, nullptr);
            {
                std::lock_guard<std::mutex> lock(win::modulesMutex());
                auto& list = win::modules();
                list.erase(std::remove_if(list.begin(), list.end(),
                                          [base](const win::LoadedModule& m) { return m.base == base; }),
                           list.end());
                win::loaderError() = "the module's entry point refused to attach";
            }
            dlclose(handle);
            return nullptr;
        }
    }
    return base;
}

BOOL FreeLibrary(HMODULE module) {
    void* handle = nullptr;
    {
        std::lock_guard<std::mutex> lock(win::modulesMutex());
        win::LoadedModule* m = win::findByBase(module);
        if (m == nullptr || m->handle == nullptr) return FALSE;
        // Earlier loads keep the module alive; only the last FreeLibrary detaches it and unloads
        // it.
        if (--m->loads > 0) return TRUE;
        handle = m->handle;
    }
    // Detach runs without the lock and before the entry is removed, so DllMain can still look this
    // module up.
    if (auto entry = reinterpret_cast<DllEntryPoint>(dlsym(handle, "DllMain"))) {
        entry(module, DLL_PROCESS_DETACH, nullptr);
    }
    {
        std::lock_guard<std::mutex> lock(win::modulesMutex());
        auto& list = win::modules();
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [module](const win::LoadedModule& m) { return m.base == module; }),
                   list.end());
    }
    dlclose(handle);
    return TRUE;
}

void* GetProcAddress(HMODULE module, const char* name) {
    std::lock_guard<std::mutex> lock(win::modulesMutex());
    win::LoadedModule* m = win::findByBase(module);
    if (m == nullptr || m->handle == nullptr || name == nullptr) return nullptr;
    return dlsym(m->handle, name);
}

HMODULE GetModuleHandleW(LPCWSTR name) {
    if (name == nullptr) {
        // A null name means the main program, whose base is read from its link-map load address.
        void* self = dlopen(nullptr, RTLD_NOW);
        link_map* map = nullptr;
        HMODULE base = nullptr;
        if (self != nullptr && dlinfo(self, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr) {
            base = reinterpret_cast<HMODULE>(map->l_addr);
        }
        if (self != nullptr) dlclose(self);
        return base;
    }
    // Names match on the file-name part only, ignoring case, so "x\Foo.DLL" finds a module loaded
    // as "/lib/foo.dll". The first match in load order wins.
    const std::wstring wanted = win::detail::fileNamePart(name);
    std::lock_guard<std::mutex> lock(win::modulesMutex());
    for (const win::LoadedModule& m : win::modules()) {
        if (win::detail::equalsIgnoreCase(win::detail::fileNamePart(m.path), wanted)) return m.base;
    }
    return nullptr;
}
