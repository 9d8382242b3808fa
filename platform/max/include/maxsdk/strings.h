// String resources as SDK text.
#pragma once

#include <maxsdk/types.h>

namespace MaxSDK {

// The module's string `id`, empty when it has none.
MAXSDK_EXPORT MSTR GetResourceStringAsMSTR(HINSTANCE module, UINT id);

} // namespace MaxSDK
