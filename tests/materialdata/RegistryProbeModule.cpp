// A plug-in module in miniature: it links the material-data library and uses it, but names no
// registry symbol, as no host module does.
#include "materialdata/TextConversion.h"

extern "C" __attribute__((visibility("default"))) int registryProbeUsesTheLibrary() {
    return toAscii(L"probe") == "probe" ? 1 : 0;
}
