// Explicit instances of EPGGXDiffuseBRDF for the 16 variant combinations; one file per
// template so the three compile in parallel.
#include "brdf/EPGGXInstances.h"

#define ORV_INSTANTIATE(mode, smith, policy) \
    template class ::plugins::common::brdf::EPGGXDiffuseBRDF<ORV_EPGGX_ARGS(mode, smith, policy)>;

ORV_FOR_EACH_EPGGX_VARIANT(ORV_INSTANTIATE)
