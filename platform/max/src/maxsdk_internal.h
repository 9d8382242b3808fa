// Shared state of the SDK stand-in inside the runtime library.
#pragma once

#include <maxsdk/paramblock2.h>

namespace maxsdk::detail {

// Marks the controls of parameter `id` stale in every map that shows a block of `desc`.
void invalidateMapsOf(ParamBlockDesc2* desc, ParamID id);

} // namespace maxsdk::detail
