// Which clear-coat transmission model a loaded material gets, and the hook that makes it.
// The material only holds the model; the model classes live in transmission/ and are
// reached through `coatTransmissionFactory`, so this code needs no more than their name.
#pragma once

#include <memory>

#include <materialdata/MaterialTypes.h>
#include <vray/simd.h>

namespace plugins {
namespace common {
namespace transmission {
template <class V, class C, class F>
class CCTransmissionModelT;
}  // namespace transmission
}  // namespace common
}  // namespace plugins

using OrvCoatTransmissionModel =
    plugins::common::transmission::CCTransmissionModelT<VUtils::simd::Vector3f, VUtils::simd::Color3f, float>;

enum class CoatTransmissionModelClass {
    None,               // no model: the pointer stays empty
    NonRefractive,      // NonRefractiveCCTModel
    Refractive,         // RefractiveCCTModel
    RefractiveOrv18,    // RefractiveCCTModelOrv18
};

// Dirac coats refract unless the file marks them non-refractive; layered SVBSDF coats use
// the Orv18 refraction; any other kind gets no model.
CoatTransmissionModelClass selectCoatTransmissionModel(CoatTransmissionKind kind, bool coatNonRefractive);

// Makes a shared model of the given class (never called with None); an empty answer leaves
// the material without a coat model.
using CoatTransmissionFactory = std::shared_ptr<const OrvCoatTransmissionModel> (*)(CoatTransmissionModelClass);

// The module's factory: the transmission models of transmission/ unless a caller (a test)
// installs another; with null, loads build no coat model. Answers the previous factory.
CoatTransmissionFactory setCoatTransmissionFactory(CoatTransmissionFactory factory);
CoatTransmissionFactory coatTransmissionFactory();
