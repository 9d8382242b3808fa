#include <maxhost/pluginmodule.h>

namespace maxhost {

std::unique_ptr<PluginModule> PluginModule::load(const std::wstring& path, std::string& error) {
    HMODULE handle = LoadLibraryW(path.c_str());
    if (handle == nullptr) {
        error = "cannot load module: " + win::lastLoaderError();
        return nullptr;
    }
    std::unique_ptr<PluginModule> module(new PluginModule);
    module->handle_ = handle;
    module->description_ = reinterpret_cast<LibDescriptionFunction>(GetProcAddress(handle, "LibDescription"));
    module->count_ = reinterpret_cast<LibNumberClassesFunction>(GetProcAddress(handle, "LibNumberClasses"));
    module->classDesc_ = reinterpret_cast<LibClassDescFunction>(GetProcAddress(handle, "LibClassDesc"));
    module->version_ = reinterpret_cast<LibVersionFunction>(GetProcAddress(handle, "LibVersion"));
    if (!module->description_ || !module->count_ || !module->classDesc_ || !module->version_) {
        error = "not a plug-in module: an export of LibDescription, LibNumberClasses, LibClassDesc or LibVersion is missing";
        return nullptr;  // the destructor unloads it
    }
    return module;
}

PluginModule::~PluginModule() {
    if (handle_) FreeLibrary(handle_);
}

std::wstring PluginModule::description() const {
    const MCHAR* text = description_ ? description_() : nullptr;
    return text ? text : L"";
}

int PluginModule::classCount() const { return count_ ? count_() : 0; }

ClassDesc* PluginModule::classDesc(int index) const { return classDesc_ ? classDesc_(index) : nullptr; }

ULONG PluginModule::version() const { return version_ ? version_() : 0; }

DllEntryPoint PluginModule::entryPoint() const {
    return reinterpret_cast<DllEntryPoint>(GetProcAddress(handle_, "DllMain"));
}

std::vector<ClassDesc*> PluginModule::classes() const {
    std::vector<ClassDesc*> all;
    for (int i = 0; i < classCount(); ++i) {
        if (ClassDesc* d = classDesc(i)) all.push_back(d);
    }
    return all;
}

ClassDesc* PluginModule::find(const Class_ID& id, SClass_ID superClass) const {
    for (ClassDesc* d : classes()) {
        if (d->InstanceClassID() == id && d->SuperClassCode() == superClass) return d;
    }
    return nullptr;
}

ClassDesc* PluginModule::findByName(const std::wstring& internalName) const {
    for (ClassDesc* d : classes()) {
        const MCHAR* name = d->InternalClassName();
        if (name && internalName == name) return d;
    }
    return nullptr;
}

} // namespace maxhost
