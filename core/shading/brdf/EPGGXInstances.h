// The 48 energy-preserving model classes of the renderer's types (16 variant
// combinations of each template), their explicit instantiations, and the mapping from
// a material's variant codes to those classes.
#pragma once

#include <type_traits>

#include <vray/simd.h>

#include "brdf/EPDiffuse.h"
#include "brdf/EPGGX.h"
#include "brdf/EnergyCompensation.h"
#include "brdf/MicrofacetFunctions.h"

namespace plugins {
namespace common {
namespace brdf {

using SmithHeightCorrelated = MARVESK::brdf::GeometrySmithGGXHeightCorrelated<float>;  // SpecularVariant 1
using SmithSeparable = MARVESK::brdf::GeometrySmithGGX<float>;                         // SpecularVariant 2
using PolicyNone = MARVESK::brdf::EnergyPreservationGGXNone<float>;                     // variant 0
using PolicyTabulated = MARVESK::brdf::EnergyPreservationDSPBR<float, 1, 1>;            // variant 1
using PolicyDassault = MARVESK::brdf::EnergyPreservationDSPBR<float, 1, 0>;             // variant 2
using PolicyKullaConty = MARVESK::brdf::EnergyPreservationGGXKullaConty<float, 1>;      // variant 3

// X(fresnelMode, smith, policy) for each of the 16 combinations.
#define ORV_FOR_EACH_EPGGX_VARIANT(X)                                    \
    X(0, ::plugins::common::brdf::SmithHeightCorrelated, ::plugins::common::brdf::PolicyNone)       \
    X(0, ::plugins::common::brdf::SmithHeightCorrelated, ::plugins::common::brdf::PolicyTabulated)  \
    X(0, ::plugins::common::brdf::SmithHeightCorrelated, ::plugins::common::brdf::PolicyDassault)   \
    X(0, ::plugins::common::brdf::SmithHeightCorrelated, ::plugins::common::brdf::PolicyKullaConty) \
    X(0, ::plugins::common::brdf::SmithSeparable, ::plugins::common::brdf::PolicyNone)              \
    X(0, ::plugins::common::brdf::SmithSeparable, ::plugins::common::brdf::PolicyTabulated)         \
    X(0, ::plugins::common::brdf::SmithSeparable, ::plugins::common::brdf::PolicyDassault)          \
    X(0, ::plugins::common::brdf::SmithSeparable, ::plugins::common::brdf::PolicyKullaConty)        \
    X(1, ::plugins::common::brdf::SmithHeightCorrelated, ::plugins::common::brdf::PolicyNone)       \
    X(1, ::plugins::common::brdf::SmithHeightCorrelated, ::plugins::common::brdf::PolicyTabulated)  \
    X(1, ::plugins::common::brdf::SmithHeightCorrelated, ::plugins::common::brdf::PolicyDassault)   \
    X(1, ::plugins::common::brdf::SmithHeightCorrelated, ::plugins::common::brdf::PolicyKullaConty) \
    X(1, ::plugins::common::brdf::SmithSeparable, ::plugins::common::brdf::PolicyNone)              \
    X(1, ::plugins::common::brdf::SmithSeparable, ::plugins::common::brdf::PolicyTabulated)         \
    X(1, ::plugins::common::brdf::SmithSeparable, ::plugins::common::brdf::PolicyDassault)          \
    X(1, ::plugins::common::brdf::SmithSeparable, ::plugins::common::brdf::PolicyKullaConty)

// Template arguments for one combination in the renderer's types. Revision is fixed at 1, the only
// value the static_assert in EPGGXBase accepts.
#define ORV_EPGGX_ARGS(mode, smith, policy) \
    ::VUtils::simd::Vector3f, ::VUtils::simd::Color3f, float, mode, 1, smith, policy

// Declares all three classes of one combination extern, so each includer reuses the explicit
// instances rather than compiling them again. EPGGXDiffuseInstances.cpp defines the diffuse ones
// through the same argument macro, so the arguments cannot drift apart.
#define ORV_EXTERN_EPGGX(mode, smith, policy)                                                     \
    extern template class ::plugins::common::brdf::IsotropicEPGGXBRDF<ORV_EPGGX_ARGS(mode, smith, policy)>; \
    extern template class ::plugins::common::brdf::AnisotropicEPGGXBRDF<ORV_EPGGX_ARGS(mode, smith, policy)>; \
    extern template class ::plugins::common::brdf::EPGGXDiffuseBRDF<ORV_EPGGX_ARGS(mode, smith, policy)>;

}  // namespace brdf
}  // namespace common
}  // namespace plugins

// Expands to 48 extern declarations: three classes for each of the 16 combinations.
ORV_FOR_EACH_EPGGX_VARIANT(ORV_EXTERN_EPGGX)

namespace plugins {
namespace common {
namespace brdf {

// Passes a type around as an empty value, so the generic lambdas below can take Smith and Policy
// as ordinary arguments; the visitor gets the type back through ::type without building an object
// of it.
template <class T>
struct TypeTag {
    using type = T;
};

// Calls visitor(std::integral_constant<int, FresnelMode>, TypeTag<Smith>, TypeTag<Policy>)
// for the classes that a material's variant codes select:
//   fresnelVariant 1 Schlick -> mode 0, 2 Schlick1994Colored -> mode 1;
//   specularVariant 1 Ross2005 -> height-correlated Smith, 2 Walter2007 -> separable;
//   energyCompensationVariant 0 None, 1 TabulatedAlbedos, 2 Dassault2019, 3 KullaConty.
// Answers false, without calling the visitor, for any other combination.
template <class Visitor>
bool visitEPGGXVariant(int fresnelVariant, int specularVariant, int energyCompensationVariant, Visitor&& visitor) {
    // Innermost level of the dispatch. Each case hands the visitor a different set of argument
    // types, so each case is its own instantiation of the visitor's call operator, and the runtime
    // code picks one of 16 compiled paths.
    auto withPolicy = [&](auto mode, auto smith) {
        switch (energyCompensationVariant) {
            case 0: visitor(mode, smith, TypeTag<PolicyNone>{}); return true;
            case 1: visitor(mode, smith, TypeTag<PolicyTabulated>{}); return true;
            case 2: visitor(mode, smith, TypeTag<PolicyDassault>{}); return true;
            case 3: visitor(mode, smith, TypeTag<PolicyKullaConty>{}); return true;
            // An unknown compensation code returns false, and the visitor is not called.
            default: return false;
        }
    };
    // The mode arrives as std::integral_constant, so Mode::value stays a compile-time constant for
    // the visitor and for EPGGXClasses.
    auto withSmith = [&](auto mode) {
        switch (specularVariant) {
            // For example, fresnelVariant 2, specularVariant 1 and energyCompensationVariant 3
            // reach here with mode 1, and the visitor then gets (integral_constant<int, 1>,
            // TypeTag<SmithHeightCorrelated>, TypeTag<PolicyKullaConty>).
            case 1: return withPolicy(mode, TypeTag<SmithHeightCorrelated>{});
            case 2: return withPolicy(mode, TypeTag<SmithSeparable>{});
            // Every branch of both lambdas returns bool, so their deduced return types agree and
            // the outer switch can pass the result straight on.
            default: return false;
        }
    };
    // The checks run fresnel, then specular, then compensation; an unknown code at any level
    // returns false before the visitor runs.
    switch (fresnelVariant) {
        // The material's Fresnel codes start at 1 while the template's modes start at 0, so code 1
        // is mode 0 and code 2 is mode 1.
        case 1: return withSmith(std::integral_constant<int, 0>{});
        case 2: return withSmith(std::integral_constant<int, 1>{});
        default: return false;
    }
}

// The class instances for one combination, as the visitor's tags name them.
template <class Mode, class SmithTag, class PolicyTag>
struct EPGGXClasses {
    using Isotropic = IsotropicEPGGXBRDF<VUtils::simd::Vector3f, VUtils::simd::Color3f, float, Mode::value, 1,
                                         typename SmithTag::type, typename PolicyTag::type>;
    using Anisotropic = AnisotropicEPGGXBRDF<VUtils::simd::Vector3f, VUtils::simd::Color3f, float, Mode::value, 1,
                                             typename SmithTag::type, typename PolicyTag::type>;
    using Diffuse = EPGGXDiffuseBRDF<VUtils::simd::Vector3f, VUtils::simd::Color3f, float, Mode::value, 1,
                                     typename SmithTag::type, typename PolicyTag::type>;
};

}  // namespace brdf
}  // namespace common
}  // namespace plugins
