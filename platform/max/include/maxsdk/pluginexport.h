// Marks an export of a plug-in module (C linkage, visible outside the module). Alone here so that
// a source with one export needs none of the class headers.
#pragma once

#define MAXSDK_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))
