// The clear-coat models of the renderer's types, compiled once here.
#include "transmission/CCTransmissionModel.h"

// Explicit instantiation definitions that answer the header's extern template declarations, so
// other files use these float-typed models without instantiating them again.
template class plugins::common::transmission::CCTransmissionModelT<VUtils::simd::Vector3f, VUtils::simd::Color3f, float>;
template class plugins::common::transmission::RefractiveCCTModel<VUtils::simd::Vector3f, VUtils::simd::Color3f, float>;
template class plugins::common::transmission::RefractiveCCTModelOrv18<VUtils::simd::Vector3f, VUtils::simd::Color3f, float>;
template class plugins::common::transmission::NonRefractiveCCTModel<VUtils::simd::Vector3f, VUtils::simd::Color3f, float>;
