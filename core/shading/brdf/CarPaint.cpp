/*
 * Compiles the car-paint model once for the SIMD vector, colour and float types.
 */
#include "brdf/CarPaint.h"

template class plugins::common::brdf::OrvDecoderBRDFT<VUtils::simd::Vector3f, VUtils::simd::Color3f, float>;
