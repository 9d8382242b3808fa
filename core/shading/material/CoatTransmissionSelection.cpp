/*
 * Maps a coat's transmission kind to a model class and builds the model through a replaceable
 * factory. selectCoatTransmissionModel picks the class, and the factory held in installedFactory
 * turns that class into a shared model. setCoatTransmissionFactory and coatTransmissionFactory
 * swap and read that factory atomically. The default factory is makeCoatTransmissionModel.
 */
#include "material/CoatTransmissionSelection.h"

#include <atomic>

#include "transmission/CCTransmissionModel.h"

namespace {

using V = VUtils::simd::Vector3f;
using C = VUtils::simd::Color3f;
namespace tm = plugins::common::transmission;

// The models hold no per-material state, so one shared instance per class would do as well;
// a fresh one per load keeps their lifetime with the material that uses them.
std::shared_ptr<const OrvCoatTransmissionModel> makeCoatTransmissionModel(CoatTransmissionModelClass modelClass) {
    // None is the only class without a model; it breaks out to the empty pointer below, as would a
    // value outside the enumeration.
    switch (modelClass) {
        case CoatTransmissionModelClass::NonRefractive:
            return std::make_shared<const tm::NonRefractiveCCTModel<V, C, float>>();
        case CoatTransmissionModelClass::Refractive:
            return std::make_shared<const tm::RefractiveCCTModel<V, C, float>>();
        case CoatTransmissionModelClass::RefractiveOrv18:
            return std::make_shared<const tm::RefractiveCCTModelOrv18<V, C, float>>();
        case CoatTransmissionModelClass::None:
            break;
    }
    return nullptr;
}

// Starts as the default factory; the atomic lets one thread install a factory while another reads
// it without a data race.
std::atomic<CoatTransmissionFactory> installedFactory{&makeCoatTransmissionModel};

}  // namespace

CoatTransmissionModelClass selectCoatTransmissionModel(CoatTransmissionKind kind, bool coatNonRefractive) {
    switch (kind) {
        case CoatTransmissionKind::Dirac:
            return coatNonRefractive ? CoatTransmissionModelClass::NonRefractive
                                     : CoatTransmissionModelClass::Refractive;
        case CoatTransmissionKind::LayeredSvbsdf:
            return CoatTransmissionModelClass::RefractiveOrv18;
    }
    // Reached by any kind that is neither Dirac nor LayeredSvbsdf, including values outside the
    // enumeration.
    return CoatTransmissionModelClass::None;
}

CoatTransmissionFactory setCoatTransmissionFactory(CoatTransmissionFactory factory) {
    // exchange hands back the factory it replaced, so a caller can restore it later.
    return installedFactory.exchange(factory);
}

CoatTransmissionFactory coatTransmissionFactory() { return installedFactory.load(); }
