// The parameter lists of "VRayOrvMtlSurface" and "VRayOrvTexture". Names, order and defaults are
// what scene descriptions use.
#pragma once

#include <vray/params.h>

// Each adds its plug-in's parameters to a fresh description, in order. An addition that throws
// propagates; the caller then discards the half-built description.
void buildMtlSurfaceParams(VUtils::VRayParameterListDesc& params);
void buildTextureParams(VUtils::VRayParameterListDesc& params);
