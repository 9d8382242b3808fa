/*
 * Renders an application material through the render host, either alone on a sphere-on-plane scene
 * or in place of a named material of a parsed scene description. takePlugin moves a plug-in and
 * its parameters out of a scene. applyPluginParameters copies those parameters onto the material's
 * first parameter block and reports the uvwgen_node name. renderMaterialInScene then builds the
 * remaining scene with the material wrapped in MappedRenderMtl and gives it that generator as its
 * mapping. For each acquireBSDF call, MappedRenderMtl swaps in the application's shading context
 * and, when there is a mapping, a surface object.
 */
#include <maxhost/materialrender.h>
#include <maxhost/params.h>
#include <maxhost/rendering.h>

#include <vray/ids.h>
#include <vray/pluginbase.h>
#include <vray/uvwgen.h>
#include <vrayhost/pluginloader.h>
#include <winapi/resources.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace maxhost {

bool builtForThisRenderer(const PluginModule& module, std::string& error) {
    const int version = module.rendererVersion();
    if (version == ORV_VRAY_VERSION) return true;
    // A version of 0 is what rendererVersion returns when the note is absent or its copies
    // disagree, so it gets its own message.
    error = version == 0 ? std::string("the module does not name the renderer version it is built for")
                         : "the module is built for renderer version " + std::to_string(version) + ", not "
                               + std::to_string(ORV_VRAY_VERSION);
    return false;
}

VUtils::VRenderMtl* renderInterfaceOf(Mtl* material) {
    // A null material gives null. Otherwise the interface is cast to VRenderMtl on the strength of
    // the id it was asked for.
    return material ? static_cast<VUtils::VRenderMtl*>(material->GetInterface(VUtils::VRENDER_MTL_INTERFACE_ID)) : nullptr;
}

vrayhost::RenderResult renderMaterial(Mtl* material, const vrayhost::RenderOptions& options, VUtils::LogSink* log,
                                      const std::vector<VUtils::VRayPluginInterface*>& plugins) {
    VUtils::VRenderMtl* renderMtl = renderInterfaceOf(material);
    if (!renderMtl) throw std::invalid_argument("the material offers no renderer interface");
    // shaded is handed to the scene twice by address, so it must live until host has finished
    // rendering.
    ShadedRenderMtl shaded(renderMtl, material);
    vrayhost::RenderHost host(vrayhost::sphereOnPlaneScene(&shaded, &shaded), options, log);
    // The material's renderer interface is passed alongside the plug-in list for this render.
    return host.render(plugins, {renderMtl});
}

namespace {

Point3 pointOf(const VUtils::simd::Vector3f& v) { return Point3(v.x, v.y, v.z); }

// The application's shading context on an object whose map channels a UVW generator gives, as a
// mapping of the object does in the application: every channel answers the generator's
// coordinates and their derivatives.
class MappedShadeContext : public VRayShadeContext {
public:
    MappedShadeContext(VUtils::VRayContext& rc, VUtils::UVWGenInterface& mapping)
        : VRayShadeContext(rc), mapping_(mapping) {}
    // The channel argument is ignored: every channel returns the generator's coordinates at the
    // current hit.
    Point3 UVW(int) override { return pointOf(mapping_.getUVW(rendererContext())); }
    void DPdUVW(Point3 dP[3], int) override {
        VUtils::simd::Vector3f d[3];
        // A generator without derivatives there (a zero scale) leaves the axes without one.
        if (mapping_.getUVWDerivatives(rendererContext(), d, 0) == 0) d[0] = d[1] = d[2] = VUtils::simd::Vector3f(0.0f);
        // Each derivative axis is copied component by component into the application's point type.
        for (int i = 0; i < 3; ++i) dP[i] = pointOf(d[i]);
    }

private:
    VUtils::UVWGenInterface& mapping_;
};

// The hit's surface object as the mapped object's: it answers the derivatives of the mapped
// coordinates, taken once from the generator while the hit's own surface object was in place.
class MappedSurface : public VUtils::PluginBase, public VUtils::UVWDerivativesInterface {
public:
    VUtils::PluginInterface* interfaceFor(VUtils::InterfaceID id) override {
        if (id == VUtils::UVW_DERIVATIVES_INTERFACE_ID) return static_cast<VUtils::UVWDerivativesInterface*>(this);
        return PluginBase::interfaceFor(id);
    }
    VUtils::PluginBase* owner() override { return this; }
    void getUVWDerivatives(const VUtils::VRayContext&, int, VUtils::simd::Vector3f out[3], int) override {
        // Returns the derivatives stored in derivs, whatever the channel and context.
        std::copy(derivs, derivs + 3, out);
    }
    // Filled by MappedRenderMtl::acquireBSDF from the generator before this object is put on the
    // hit.
    VUtils::simd::Vector3f derivs[3];
};

// The render host's material for an application material on a mapped object (without a
// mapping, on the hit's own coordinates, as ShadedRenderMtl).
class MappedRenderMtl : public VUtils::BSDFInterface {
public:
    MappedRenderMtl(VUtils::VRenderMtl* mtl, Mtl* material) : mtl_(mtl), material_(material) {}
    VUtils::UVWGenInterface* mapping = nullptr;

    // Gives 1 (opaque) unless the material's requirement flags include MTLREQ_TRANSP.
    int opaqueFlag() override { return !(material_->LocalRequirementFlags(-1) & MTLREQ_TRANSP) ? 1 : 0; }

    // The render host hands only its own contexts here, which are never const objects.
    VUtils::BSDFSampler* acquireBSDF(const VUtils::VRayContext& rc) override {
        auto& context = const_cast<VUtils::VRayContext&>(rc);
        if (mapping == nullptr) {
            // carrier is not used by name. It lives only for the inner acquireBSDF call and ends
            // with this branch.
            VRayShadeContext carrier(context);
            return mtl_->acquireBSDF(context);
        }
        MappedShadeContext carrier(context, *mapping);
        // The tangent frame is made inside acquireBSDF, so the stand-in surface object is only
        // needed until it returns.
        VUtils::PluginBase* own = context.isect.surface;
        MappedSurface mapped;
        // The surface object is swapped only if the hit has one and the generator gives
        // derivatives there. Otherwise the hit keeps its own.
        if (own != nullptr && mapping->getUVWDerivatives(context, mapped.derivs, 0) != 0) context.isect.surface = &mapped;
        VUtils::BSDFSampler* bsdf = mtl_->acquireBSDF(context);
        // The hit's surface object is restored before returning, so it never points at the local
        // mapped once this function has exited.
        context.isect.surface = own;
        return bsdf;
    }
    void returnBSDF(const VUtils::VRayContext& rc, VUtils::BSDFSampler* bsdf) override {
        auto& context = const_cast<VUtils::VRayContext&>(rc);
        // A BSDF is always returned through a plain shading context, even one acquired with a
        // mapping.
        VRayShadeContext carrier(context);
        mtl_->returnBSDF(context, bsdf);
    }

private:
    VUtils::VRenderMtl* mtl_;
    Mtl* material_;
};

std::string at(const vrayhost::SceneDescription::Param& p, const std::string& path) {
    if (p.line <= 0) return "command line: ";
    return (path.empty() ? std::string("scene") : path) + ":" + std::to_string(p.line) + ": ";
}

// Parameter values are numbers, switches and colour-space names.
bool asciiWide(const std::string& text, std::wstring& out) {
    out.clear();
    for (char c : text) {
        // One byte at or above 0x80 rejects the whole value, leaving out partly filled.
        if (static_cast<unsigned char>(c) >= 0x80) return false;
        out += static_cast<wchar_t>(c);
    }
    return true;
}

// The colour-space parameter holds the string id of the name it lists.
bool setColorSpace(IParamBlock2* block, const std::wstring& name) {
    const ParamDef* def = findParam(block, L"color_space");
    ClassDesc2* owner = block ? block->GetDesc()->cd : nullptr;
    if (def == nullptr || owner == nullptr) return false;
    // The item names and the item values are walked in step, up to the shorter of the two lists.
    for (std::size_t i = 0; i < def->itemStrings.size() && i < def->itemValues.size(); ++i) {
        constexpr int kBuffer = 160;
        wchar_t text[kBuffer];
        // Item names are string resources of the owning class's module. A name longer than the
        // buffer comes back cut short and so never matches.
        const int n = LoadStringW(owner->HInstance(), static_cast<UINT>(def->itemStrings[i]), text, kBuffer);
        if (n > 0 && std::wstring(text, static_cast<std::size_t>(n)) == name)
            return block->SetValue(def->id, 0, def->itemValues[i]);
    }
    return false;
}

} // namespace

bool takePlugin(vrayhost::SceneDescription& scene, const std::string& name, ReplacedPlugin& out, std::string& error) {
    // Only the first plug-in with this name is taken.
    const auto plugin = std::find_if(scene.plugins.begin(), scene.plugins.end(),
                                     [&](const vrayhost::SceneDescription::Plugin& p) { return p.name == name; });
    if (plugin == scene.plugins.end()) {
        error = (scene.path.empty() ? std::string("scene") : scene.path) + ": no plug-in named '" + name + "'";
        return false;
    }
    out.path = scene.path;
    out.name = plugin->name;
    out.type = plugin->type;
    out.line = plugin->line;
    out.params.clear();
    // The plug-in is erased before its parameters are filtered. The filter compares against name,
    // not the erased entry.
    scene.plugins.erase(plugin);
    // An in-place stable filter: parameters of the plug-in are copied out, the rest slide down to
    // kept, and the tail is cut off after the loop.
    auto kept = scene.params.begin();
    for (auto& p : scene.params) {
        if (p.plugin == name) out.params.push_back(p);
        else *kept++ = p;
    }
    scene.params.erase(kept, scene.params.end());
    return true;
}

bool applyPluginParameters(Mtl* material, const ReplacedPlugin& plugin, std::string& uvwgenName, std::string& error) {
    // Library parameter -> the material's parameter of the same meaning.
    static const std::pair<const char*, const wchar_t*> kShared[] = {
        {"texunitsize", L"texunitsize"},
        {"flip", L"flip"},
        {"worldunitsize", L"worldunitsize"},
        {"reflect_subdivs", L"reflect_subdivs"},
        {"representation_index", L"representation_index"},
        {"cache_decoder", L"CacheDecoder"},
        {"deactivate_alpha", L"DeactivateAlpha"},
    };
    // Only block 0 of the material receives values.
    IParamBlock2* block = material ? material->ParamBlockAt(0) : nullptr;
    if (block == nullptr) {
        error = "the material has no parameters";
        return false;
    }
    // uvwgenName stays empty when the plug-in has no uvwgen_node parameter.
    uvwgenName.clear();
    for (const auto& p : plugin.params) {
        const std::string where = at(p, plugin.path);
        // These two parameters are skipped without any check of their values.
        if (p.name == "filename" || p.name == "material_index") continue;
        std::wstring value;
        if (!asciiWide(p.value, value)) {
            error = where + "bad value '" + p.value + "' for '" + p.name + "' of '" + plugin.name + "'";
            return false;
        }
        if (p.name == "uvwgen_node") {
            // The value "none" maps to an empty name, which renderMaterialInScene reads as no
            // mapping.
            uvwgenName = p.value == "none" ? std::string() : p.value;
            continue;
        }
        bool set = false, known = false;
        if (p.name == "color_space") {
            known = true;
            set = setColorSpace(block, value);
        }
        // Every entry of kShared is checked. The names differ, so at most one of them matches.
        for (const auto& shared : kShared) {
            if (p.name != shared.first) continue;
            known = true;
            set = setParam(block, shared.second, value, 0);
        }
        // An unknown name is reported before a refused value. Any failure returns at once, with
        // the parameters before it already set on the block.
        if (!known) {
            error = where + "'" + p.name + "' of '" + plugin.name + "' has no counterpart in the 3ds Max material";
            return false;
        }
        if (!set) {
            error = where + "bad value '" + p.value + "' for '" + p.name + "' of '" + plugin.name + "'";
            return false;
        }
    }
    return true;
}

vrayhost::RenderResult renderMaterialInScene(Mtl* material, const vrayhost::SceneDescription& scene,
                                             const std::string& materialName, const std::string& uvwgenName,
                                             VUtils::LogSink* log) {
    VUtils::VRenderMtl* renderMtl = renderInterfaceOf(material);
    if (!renderMtl) throw std::invalid_argument("the material offers no renderer interface");
    // shaded and plugins must both outlive host, because the built scene refers to them.
    MappedRenderMtl shaded(renderMtl, material);
    vrayhost::PluginManager plugins;
    vrayhost::BuiltScene built;
    std::string error;
    // The scene's material named materialName is bound to shaded instead of being built from the
    // description.
    if (!vrayhost::buildScene(scene, plugins, built, error, true, {{materialName, &shaded}}))
        throw std::invalid_argument(error);
    if (!uvwgenName.empty()) {
        vrayhost::PluginInstance* generator = plugins.findInstance(uvwgenName);
        // The mapping is attached after the scene is built, because the generator is an instance
        // of that scene. A missing instance and an object without the generator interface both
        // throw.
        shaded.mapping = generator ? VUtils::queryInterface<VUtils::UVWGenInterface>(
                                         generator->object, VUtils::UVW_GENERATOR_INTERFACE_ID)
                                   : nullptr;
        if (shaded.mapping == nullptr)
            throw std::invalid_argument("the material's uvwgen_node '" + uvwgenName + "' is no UVW generator of the scene");
    }
    vrayhost::RenderHost host(built.scene, scene.options, log);
    // The built scene's hooks are rendered together with the material's renderer interface.
    return host.render(built.hooks, {renderMtl});
}

} // namespace maxhost
