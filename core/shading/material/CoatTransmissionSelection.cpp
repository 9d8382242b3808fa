#include "material/CoatTransmissionSelection.h"

#include <atomic>

namespace {

std::atomic<CoatTransmissionFactory> installedFactory{nullptr};

}  // namespace

CoatTransmissionModelClass selectCoatTransmissionModel(CoatTransmissionKind kind, bool coatNonRefractive) {
    switch (kind) {
        case CoatTransmissionKind::Dirac:
            return coatNonRefractive ? CoatTransmissionModelClass::NonRefractive
                                     : CoatTransmissionModelClass::Refractive;
        case CoatTransmissionKind::LayeredSvbsdf:
            return CoatTransmissionModelClass::RefractiveOrv18;
    }
    return CoatTransmissionModelClass::None;
}

CoatTransmissionFactory setCoatTransmissionFactory(CoatTransmissionFactory factory) {
    return installedFactory.exchange(factory);
}

CoatTransmissionFactory coatTransmissionFactory() { return installedFactory.load(); }
