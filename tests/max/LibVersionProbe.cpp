// The SDK version constant of one build, under that build's name (compiled once per build).
#include <maxsdk/version.h>

extern "C" unsigned long ORV_PROBE_NAME() { return VERSION_3DSMAX; }
