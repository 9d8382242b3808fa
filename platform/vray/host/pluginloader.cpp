/*
 * Tracks renderer plug-in libraries opened with dlopen, the descriptors they register with a host
 * object, and the plug-in instances made from those descriptors under unique names. Loading asks a
 * library for its descriptors and has each one register with PluginHostObject, which keeps one
 * entry per descriptor together with its parameter list. Two host-built types sit in a separate
 * list that type lookups try after the loaded types. Parameters are set from text through the
 * type's parameter list and the instance's applyParameter. unloadAll destroys every instance
 * before closing the libraries, newest library first.
 */
#include <vrayhost/pluginloader.h>
#include <vrayhost/texturemtl.h>
#include <vrayhost/uvwgen.h>

#include <dlfcn.h>

#include <algorithm>
#include <sstream>
#include <string>

namespace vrayhost {

// ---- PluginHostObject ----

VUtils::PluginInterface* PluginHostObject::interfaceFor(VUtils::InterfaceID id) {
    // Requests for the host interface are answered by this object seen as its host-interface base;
    // all other IDs go to PluginBase.
    if (id == VUtils::PLUGIN_HOST_INTERFACE_ID) return static_cast<VUtils::VRayPluginHostInterface*>(this);
    return PluginBase::interfaceFor(id);
}

void PluginHostObject::registerDescriptor(VUtils::PluginDesc* desc) {
    if (!desc) return;
    // A null or already registered descriptor is ignored, so each descriptor has at most one
    // entry.
    for (const Entry& e : entries_)
        if (e.desc == desc) return;
    entries_.push_back({desc, nullptr});
}

void PluginHostObject::removeDescriptor(VUtils::PluginDesc* desc) {
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [desc](const Entry& e) { return e.desc == desc; }),
                   entries_.end());
}

// Sets the parameter list on the descriptor's existing entry, or adds a new entry when the
// descriptor registered nothing yet. This works whichever of the two calls comes first.
void PluginHostObject::registerParameterList(VUtils::PluginDesc* desc, const VUtils::VRayParameterListDesc* params) {
    for (Entry& e : entries_)
        if (e.desc == desc) {
            e.params = params;
            return;
        }
    entries_.push_back({desc, params});
}

const PluginHostObject::Entry* PluginHostObject::find(const std::string& typeName) const {
    for (const Entry& e : entries_)
        if (e.desc && e.desc->pluginTypeName() && typeName == e.desc->pluginTypeName()) return &e;
    return nullptr;
}

// Which base is handed to descriptors as the host depends on the renderer version this host is
// built for.
VUtils::PluginHost* PluginHostObject::asPluginHost() {
#if ORV_VRAY_VERSION >= 6
    return static_cast<VUtils::PluginBase*>(this);
#else
    return static_cast<VUtils::VRayPluginHostInterface*>(this);
#endif
}

// ---- PluginInstance ----

VUtils::VRayPluginInterface* PluginInstance::hooks() const {
    // Null when the object does not offer the interface; callers check for that.
    return VUtils::queryInterface<VUtils::VRayPluginInterface>(object, VUtils::EXT_VRAY_PLUGIN);
}
VUtils::BSDFInterface* PluginInstance::bsdf() const {
    return VUtils::queryInterface<VUtils::BSDFInterface>(object, VUtils::EXT_BSDF);
}
VUtils::TextureInterface* PluginInstance::texture() const {
    return VUtils::queryInterface<VUtils::TextureInterface>(object, VUtils::EXT_TEXTURE);
}

// ---- PluginManager ----

PluginManager::PluginManager() {
    // Host-built types need no library and are available from construction on.
    builtins_.push_back({&surfaceUVWGenDescriptor(), &surfaceUVWGenParameters()});
    builtins_.push_back({&textureColorMtlDescriptor(), &textureColorMtlParameters()});
}

PluginManager::~PluginManager() { unloadAll(); }

const PluginHostObject::Entry* PluginManager::findType(const std::string& typeName) const {
    // A type from a loaded library is found before a host-built type of the same name.
    if (const PluginHostObject::Entry* e = host_.find(typeName)) return e;
    for (const PluginHostObject::Entry& e : builtins_)
        if (typeName == e.desc->pluginTypeName()) return &e;
    return nullptr;
}

PluginInstance* PluginManager::findInstance(const std::string& name) const {
    const auto found = byName_.find(name);
    return found == byName_.end() ? nullptr : found->second;
}

namespace {
class CollectDescriptors : public VUtils::PluginDescEnumCallback {
public:
    std::vector<VUtils::PluginDesc*> found;
    int onDescriptor(VUtils::PluginDesc* desc) override {
        // Null descriptors are skipped, so found holds only usable ones.
        if (desc) found.push_back(desc);
        return 1;
    }
};
} // namespace

bool PluginManager::loadLibrary(const std::string& path, std::string& error) {
    // RTLD_NOW resolves every symbol at load, so a library with a missing symbol fails here rather
    // than during the render. RTLD_LOCAL keeps its symbols out of the other libraries' lookups.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        error = "cannot load '" + path + "': " + (why ? why : "unknown error");
        return false;
    }
    auto getLibDesc = reinterpret_cast<VUtils::GetLibDescFunction>(dlsym(handle, VRAY_GET_LIB_DESC_SYMBOL));
    if (!getLibDesc) {
        dlclose(handle);
        error = "'" + path + "' is not a renderer plug-in library: no getLibDesc";
        return false;
    }
    VUtils::PluginLibDesc* lib = getLibDesc();
    if (!lib) {
        dlclose(handle);
        error = "'" + path + "': getLibDesc returned null";
        return false;
    }
#if ORV_VRAY_VERSION >= 6
    // Interface tables differ between renderer versions: a library built for another one would
    // be called through the wrong slots. The interface lookup sits in the same slot in all of them.
    auto* info = VUtils::queryInterface<VUtils::PluginLibVersionInfoInterface>(
        lib, VUtils::PLUGIN_LIB_VERSION_INFO_INTERFACE_ID);
    // A library without the version-info interface counts as version 0 and is reported as built
    // for renderer version 4 or 5.
    const int version = info ? info->version() : 0;
    if (version != ORV_VRAY_VERSION) {
        dlclose(handle);
        error = "'" + path + "' was built for renderer version " +
                (version ? std::to_string(version) : std::string("4 or 5")) + ", not " +
                std::to_string(ORV_VRAY_VERSION);
        return false;
    }
#endif
    Library entry;
    entry.handle = handle;
    entry.desc = lib;
    entry.path = path;
    CollectDescriptors collect;
    lib->enumerateDescriptors(&collect);
    // Each descriptor registers itself with the host and is remembered so unloadAll can detach it
    // later.
    for (VUtils::PluginDesc* d : collect.found) {
        d->registerWithHost(host_.asPluginHost());
        entry.descriptors.push_back(d);
    }
    libraries_.push_back(entry);
    return true;
}

std::vector<std::pair<std::string, std::string>> PluginManager::libraries() const {
    std::vector<std::pair<std::string, std::string>> out;
    for (const Library& l : libraries_)
        out.emplace_back(l.desc->libraryName() ? l.desc->libraryName() : "",
                         l.desc->libraryDescription() ? l.desc->libraryDescription() : "");
    return out;
}

PluginInstance* PluginManager::createPlugin(const std::string& typeName, std::string& error, const std::string& name) {
    const PluginHostObject::Entry* e = findType(typeName);
    if (!e) {
        error = "unknown plug-in type '" + typeName + "'";
        return nullptr;
    }
    std::string instanceName = name;
    // Without a name, the instance is called TYPE@n, starting from n = instance count + 1 and
    // counting up past taken names. With two instances already, a first "Foo" becomes "Foo@3", or
    // "Foo@4" if "Foo@3" is taken.
    if (instanceName.empty()) {
        for (size_t n = instances_.size() + 1; instanceName.empty() || findInstance(instanceName); ++n)
            instanceName = typeName + "@" + std::to_string(n);
    } else if (findInstance(instanceName)) {
        error = "a plug-in named '" + instanceName + "' exists already";
        return nullptr;
    }
    // Created only after the name is settled, so a refused name never leaves an object behind.
    VUtils::PluginBase* object = e->desc->createPlugin();
    if (!object) {
        error = "plug-in type '" + typeName + "' created nothing";
        return nullptr;
    }
    auto inst = std::make_unique<PluginInstance>();
    inst->desc = e->desc;
    inst->object = object;
    inst->typeName = typeName;
    inst->name = instanceName;
    instances_.push_back(std::move(inst));
    // The map points into instances_, whose unique_ptr keeps each instance at a fixed address as
    // the vector grows.
    byName_.emplace(instanceName, instances_.back().get());
    return instances_.back().get();
}

bool PluginManager::setParameter(PluginInstance& plugin, const std::string& name, const std::string& value,
                                 std::string& error) {
    const PluginHostObject::Entry* e = findType(plugin.typeName);
    // An unknown type, or one without a parameter list, reports the parameter as missing.
    const VUtils::ParamDesc* pd = (e && e->params) ? e->params->find(name.c_str()) : nullptr;
    if (!pd) {
        error = "plug-in '" + plugin.typeName + "' has no parameter '" + name + "'";
        return false;
    }
    if (pd->type == VUtils::ParamType::Plugin) {
        // An empty value or "none" sets the plug-in parameter to null.
        if (value.empty() || value == "none") return setPluginParameter(plugin, name, nullptr, error);
        const PluginInstance* target = findInstance(value);
        if (!target) {
            error = "no plug-in named '" + value + "' for '" + name + "'";
            return false;
        }
        // An interface ID of 0 accepts any plug-in; otherwise the target must answer that
        // interface.
        if (pd->pluginInterface && !target->object->interfaceFor(pd->pluginInterface)) {
            error = "plug-in '" + value + "' (" + target->typeName + ") does not offer the interface " +
                    std::to_string(pd->pluginInterface) + " that '" + name + "' needs";
            return false;
        }
        return setPluginParameter(plugin, name, target->object, error);
    }
    // Non-plug-in values are parsed from text by the parameter's declared type before the plug-in
    // sees them.
    VUtils::DefaultParameter param(name.c_str(), pd->type);
    if (!param.setFromText(value)) {
        error = "bad " + std::string(VUtils::paramTypeName(pd->type)) + " value '" + value + "' for '" + name + "'";
        return false;
    }
    VUtils::VRayPluginInterface* hooks = plugin.hooks();
    // A plug-in without the plug-in interface cannot take any parameter.
    if (!hooks || !hooks->applyParameter(&param)) {
        error = "plug-in '" + plugin.typeName + "' refused parameter '" + name + "'";
        return false;
    }
    return true;
}

bool PluginManager::setPluginParameter(PluginInstance& plugin, const std::string& name, VUtils::PluginBase* value,
                                       std::string& error) {
    VUtils::DefaultParameter param(name.c_str(), VUtils::ParamType::Plugin);
    param.setPlugin(value);
    VUtils::VRayPluginInterface* hooks = plugin.hooks();
    if (!hooks || !hooks->applyParameter(&param)) {
        error = "plug-in '" + plugin.typeName + "' refused parameter '" + name + "'";
        return false;
    }
    return true;
}

void PluginManager::unloadAll() {
    // Instances first: their code lives in the libraries.
    for (auto& inst : instances_) inst->desc->destroyPlugin(inst->object);
    byName_.clear();
    instances_.clear();
    // Libraries are closed in reverse load order, after their descriptors leave the host.
    for (auto it = libraries_.rbegin(); it != libraries_.rend(); ++it) {
        for (VUtils::PluginDesc* d : it->descriptors) {
            d->detachFromHost(host_.asPluginHost());
            host_.removeDescriptor(d);   // also when a descriptor does not detach itself
        }
        dlclose(it->handle);
    }
    libraries_.clear();
}

// Returns an empty string for an unknown type. Otherwise it gives the type, its category, and one
// line per parameter with the parameter's type, default and description.
std::string PluginManager::describe(const std::string& typeName) const {
    const PluginHostObject::Entry* e = findType(typeName);
    if (!e) return std::string();
    std::ostringstream out;
    out << typeName << " [" << (e->desc->pluginCategory() ? e->desc->pluginCategory() : "") << "]\n";
    // A type without a parameter list shows only its heading line.
    if (!e->params) return out.str();
    for (int i = 0; i < e->params->count(); ++i) {
        const VUtils::ParamDesc& p = e->params->param(i);
        out << "  " << p.name << " : " << VUtils::paramTypeName(p.type) << " = ";
        switch (p.type) {
        case VUtils::ParamType::String: out << '"' << p.defaultString << '"'; break;
        case VUtils::ParamType::Float: out << p.defaultFloat; break;
        case VUtils::ParamType::Bool: out << (p.defaultInt ? "true" : "false"); break;
        case VUtils::ParamType::Int: out << p.defaultInt; break;
        case VUtils::ParamType::Plugin: out << "(interface " << p.pluginInterface << ")"; break;
        }
        out << "  -- " << p.description << "\n";
    }
    return out.str();
}

} // namespace vrayhost
