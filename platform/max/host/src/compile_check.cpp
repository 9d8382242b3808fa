// The host's headers that depend on the renderer version, for the version this object is built for.
#include <maxhost/materialeditor.h>
#include <maxhost/params.h>
#include <maxhost/pluginmodule.h>
#include <maxhost/rendering.h>
#include <maxhost/scene.h>
