// The SDK version of the application release this build is made for: the one part of the module
// compiled once per build.
#include <maxsdk/plugin.h>
#include <maxsdk/version.h>

MAXSDK_PLUGIN_EXPORT ULONG LibVersion() { return VERSION_3DSMAX; }
