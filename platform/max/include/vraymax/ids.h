// Ids of the renderer inside the 3D application.
#pragma once

#include <maxsdk/types.h>

constexpr Class_ID VRAY_RENDERER_CLASS_ID(0x73bab286, 0x77f8fd0c);
// Shading contexts of the renderer answer this class id.
constexpr Class_ID VRAY_SHADE_CONTEXT_CLASS_ID(0x777f469e, 0x4b0675f2);
