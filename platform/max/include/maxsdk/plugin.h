// What a plug-in module exports: its description, its classes and the SDK version it was built
// against, with C linkage; and its entry point DllMain.
#pragma once

#include <maxsdk/classdesc.h>
#include <maxsdk/pluginexport.h>
#include <maxsdk/types.h>
#include <winapi/module.h>

using LibDescriptionFunction = const MCHAR* (*)();
using LibNumberClassesFunction = int (*)();
using LibClassDescFunction = ClassDesc* (*)(int index);
using LibVersionFunction = ULONG (*)();
