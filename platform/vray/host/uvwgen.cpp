/*
 * Maps the hit's surface uvw through a 2x2 scale-then-rotate matrix plus an offset, and reports
 * world-space derivatives along the mapped axes. The constructor binds five float parameters and
 * derives m00_..m11_ from them. applyParameter rederives the matrix after every change, so the
 * cached matrix always matches the parameters. getUVW applies the matrix, while getUVWDerivatives
 * works with its inverse. A static descriptor declares the parameters and their defaults.
 */
#include <vrayhost/uvwgen.h>

#include <vray/context.h>

#include <cmath>

namespace vrayhost {

using VUtils::simd::Vector3f;

SurfaceUVWGen::SurfaceUVWGen(VUtils::PluginDesc* desc, VUtils::VRayParameterList* params) : VRayPlugin(desc, params) {
    if (params) {
        params->setParamCache("scale_u", &scaleU);
        params->setParamCache("scale_v", &scaleV);
        params->setParamCache("offset_u", &offsetU);
        params->setParamCache("offset_v", &offsetV);
        params->setParamCache("rotation", &rotation);
    }
    // Derives the matrix once from the initial parameter values, so getUVW works before any
    // applyParameter call.
    updateTransform();
}

VUtils::PluginInterface* SurfaceUVWGen::interfaceFor(VUtils::InterfaceID id) {
    if (id == VUtils::UVW_GENERATOR_INTERFACE_ID) return static_cast<VUtils::UVWGenInterface*>(this);
    return VRayPlugin::interfaceFor(id);
}

int SurfaceUVWGen::applyParameter(VUtils::VRayPluginParameter* param) {
    const int accepted = VRayPlugin::applyParameter(param);
    // Recomputes after any parameter, even one the matrix does not use, and returns the base
    // class's answer unchanged.
    updateTransform();
    return accepted;
}

// Example: rotation 90, scaleU 2, scaleV 1 gives c=0, s=1, so m00=0, m01=-1, m10=2, m11=0. Then
// (u,v)=(1,0) maps to (0,2) and (0,1) maps to (-1,0): each axis is scaled first and then rotated.
void SurfaceUVWGen::updateTransform() {
    const double radians = double(rotation) * 3.14159265358979323846 / 180.0;
    const double c = std::cos(radians), s = std::sin(radians);
    m00_ = float(c * scaleU);
    m01_ = float(-s * scaleV);
    m10_ = float(s * scaleU);
    m11_ = float(c * scaleV);
}

Vector3f SurfaceUVWGen::getUVW(const VUtils::VRayContext& rc) {
    const Vector3f& uvw = rc.isect.uvw;
    // The offsets are added after the rotation; w passes through untouched.
    return Vector3f(m00_ * uvw.x + m01_ * uvw.y + offsetU, m10_ * uvw.x + m11_ * uvw.y + offsetV, uvw.z);
}

int SurfaceUVWGen::getUVWDerivatives(const VUtils::VRayContext& rc, Vector3f derivs[3], int) {
    // Returns 0 without a hit, leaving derivs as the caller gave them.
    if (!rc.isect.hit) return 0;
    const float det = m00_ * m11_ - m01_ * m10_;
    // A zero scale makes the matrix singular; that case and non-finite values return 0 and leave
    // derivs untouched.
    if (det == 0.0f || !std::isfinite(det)) return 0;
    // These defaults come from the hit; if the hit surface offers the derivatives interface, it
    // overwrites them.
    Vector3f surface[3] = {rc.isect.dPdu, rc.isect.dPdv, rc.isect.faceNormal};
    if (auto* d = VUtils::queryInterface<VUtils::UVWDerivativesInterface>(rc.isect.surface,
                                                                         VUtils::UVW_DERIVATIVES_INTERFACE_ID))
        d->getUVWDerivatives(rc, -1, surface, 0);
    // A world step dP = dP/du du + dP/dv dv moves the generated coordinates by M (du, dv), so
    // the derivatives along the generated axes are the columns of [dP/du dP/dv] M^-1.
    const float i00 = m11_ / det, i01 = -m01_ / det, i10 = -m10_ / det, i11 = m00_ / det;
    // Continuing the example: det=2, so i00=0, i01=0.5, i10=-1, i11=0. Hence derivs[0]=-dPdv and
    // derivs[1]=0.5·dPdu. Check: a unit step in generated v needs 2du=1, so du=0.5.
    derivs[0] = surface[0] * i00 + surface[1] * i10;
    derivs[1] = surface[0] * i01 + surface[1] * i11;
    // The third derivative is the normal as is, since w is not transformed.
    derivs[2] = surface[2];
    return 1;
}

namespace {

constexpr VUtils::PluginID kSurfaceUVWGenId = 0x484f535455565701ull;

class SurfaceUVWGenDesc : public VUtils::VRayPluginDesc {
public:
    SurfaceUVWGenDesc() {
        params_.addParamFloat("scale_u", 1.0f, -1, "Scale of u before the rotation", nullptr);
        params_.addParamFloat("scale_v", 1.0f, -1, "Scale of v before the rotation", nullptr);
        params_.addParamFloat("offset_u", 0.0f, -1, "Added to u after the rotation", nullptr);
        params_.addParamFloat("offset_v", 0.0f, -1, "Added to v after the rotation", nullptr);
        params_.addParamFloat("rotation", 0.0f, -1, "Rotation of the uv plane in degrees, counter-clockwise", nullptr);
    }
    VUtils::PluginID pluginTypeId() const override { return kSurfaceUVWGenId; }
    VUtils::PluginBase* createPlugin() override { return new SurfaceUVWGen(this, params_.newParameterList()); }
    void destroyPlugin(VUtils::PluginBase* plugin) override { delete plugin; }
    bool hasInterface(VUtils::InterfaceID id) const override {
        // Only the plug-in and UVW-generator interfaces are advertised, matching interfaceFor.
        return id == VUtils::EXT_VRAY_PLUGIN || id == VUtils::UVW_GENERATOR_INTERFACE_ID;
    }
    const char* pluginTypeName() const override { return "SurfaceUVWGen"; }
    // Built into the host: the plug-in manager lists it without a registration.
    void registerWithHost(VUtils::PluginHost*) override {}
    void detachFromHost(VUtils::PluginHost*) override {}
    const char* pluginCategory() const override { return "UVWGenerators"; }

    const VUtils::VRayParameterListDesc& params() const { return params_; }

private:
    VUtils::VRayParameterListDesc params_;
};

SurfaceUVWGenDesc& descriptor() {
    static SurfaceUVWGenDesc desc;
    return desc;
}

} // namespace

VUtils::VRayPluginDesc& surfaceUVWGenDescriptor() { return descriptor(); }
const VUtils::VRayParameterListDesc& surfaceUVWGenParameters() { return descriptor().params(); }

} // namespace vrayhost
