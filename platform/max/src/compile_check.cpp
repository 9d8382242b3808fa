// Every header on its own, for the renderer and application version this object is built for.
#include <maxsdk/assets.h>
#include <maxsdk/bitmap.h>
#include <maxsdk/classdesc.h>
#include <maxsdk/geom.h>
#include <maxsdk/iface.h>
#include <maxsdk/ioapi.h>
#include <maxsdk/mtl.h>
#include <maxsdk/paramblock2.h>
#include <maxsdk/parammap2.h>
#include <maxsdk/plugin.h>
#include <maxsdk/reference.h>
#include <maxsdk/shadecontext.h>
#include <maxsdk/strings.h>
#include <maxsdk/texdisplay.h>
#include <maxsdk/types.h>
#include <maxsdk/version.h>
#include <vraymax/ids.h>
#include <vraymax/pb2template.h>
#include <vraymax/shadecontext.h>
#include <winapi/windows.h>
#include <winapi/userinput.h>

static_assert(VERSION_3DSMAX != 0, "version constant");
