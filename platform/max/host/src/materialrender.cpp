#include <maxhost/materialrender.h>
#include <maxhost/rendering.h>

#include <vray/ids.h>

#include <stdexcept>

namespace maxhost {

VUtils::VRenderMtl* renderInterfaceOf(Mtl* material) {
    return material ? static_cast<VUtils::VRenderMtl*>(material->GetInterface(VUtils::VRENDER_MTL_INTERFACE_ID)) : nullptr;
}

vrayhost::RenderResult renderMaterial(Mtl* material, const vrayhost::RenderOptions& options, VUtils::LogSink* log,
                                      const std::vector<VUtils::VRayPluginInterface*>& plugins) {
    VUtils::VRenderMtl* renderMtl = renderInterfaceOf(material);
    if (!renderMtl) throw std::invalid_argument("the material offers no renderer interface");
    ShadedRenderMtl shaded(renderMtl);
    vrayhost::RenderHost host(vrayhost::sphereOnPlaneScene(&shaded, &shaded), options, log);
    return host.render(plugins, {renderMtl});
}

} // namespace maxhost
