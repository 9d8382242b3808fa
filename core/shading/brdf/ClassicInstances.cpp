// The diffuse, Ward, GGX and sheen models of the renderer's types, compiled once here.
#include "brdf/CharlieSheen.h"
#include "brdf/Diffuse.h"
#include "brdf/GGXInstances.h"
#include "brdf/Ward.h"

// Defines, in this one translation unit, the diffuse, Ward, GGX and Charlie sheen models for the
// renderer's vector, colour and float types. The headers declare the diffuse and Charlie sheen
// instances with extern template, so files that include those headers link to the code built here
// instead of compiling their own copy.
template class plugins::common::brdf::OrvDiffuseBRDFT<VUtils::simd::Vector3f, VUtils::simd::Color3f, float>;
template class plugins::common::brdf::WardBase<VUtils::simd::Vector3f, VUtils::simd::Color3f, float>;
template class plugins::common::brdf::OrvIsotropicWardBRDF<VUtils::simd::Vector3f, VUtils::simd::Color3f, float>;
template class plugins::common::brdf::OrvAnisotropicWardBRDF<VUtils::simd::Vector3f, VUtils::simd::Color3f, float>;
template class plugins::common::brdf::GGXBase<VUtils::simd::Vector3f, VUtils::simd::Color3f, float>;
template class plugins::common::brdf::IsotropicGGXBRDF<VUtils::simd::Vector3f, VUtils::simd::Color3f, float>;
template class plugins::common::brdf::AnisotropicGGXBRDF<VUtils::simd::Vector3f, VUtils::simd::Color3f, float>;
template class plugins::common::brdf::CharlieSheenBRDF<VUtils::simd::Vector3f, VUtils::simd::Color3f, float>;
