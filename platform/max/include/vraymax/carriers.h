// Which application shading context carries which renderer context, per thread (the registry
// behind VRayShadeContext::of; independent of the renderer version).
#pragma once

#include <maxsdk/shadecontext.h>
#include <maxsdk/types.h>

namespace vraymax::detail {
MAXSDK_EXPORT void pushCarrier(const void* rendererContext, ShadeContext* carrier);
MAXSDK_EXPORT void popCarrier(const void* rendererContext);
MAXSDK_EXPORT ShadeContext* findCarrier(const void* rendererContext);
} // namespace vraymax::detail
