// The GGX model classes of the renderer's types, compiled once in ClassicInstances.cpp.
#pragma once

#include <vray/simd.h>

#include "brdf/GGX.h"

extern template class plugins::common::brdf::GGXBase<VUtils::simd::Vector3f, VUtils::simd::Color3f, float>;
extern template class plugins::common::brdf::IsotropicGGXBRDF<VUtils::simd::Vector3f, VUtils::simd::Color3f, float>;
extern template class plugins::common::brdf::AnisotropicGGXBRDF<VUtils::simd::Vector3f, VUtils::simd::Color3f, float>;
