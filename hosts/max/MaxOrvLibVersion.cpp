// The SDK version of the application release this build is made for: the one part of the module
// compiled once per build, so it includes no more than it needs.
#include <maxsdk/pluginexport.h>
#include <maxsdk/version.h>
#include <winapi/types.h>

MAXSDK_PLUGIN_EXPORT ULONG LibVersion() { return VERSION_3DSMAX; }
