// Selects the interface variant of the renderer. Code that consumes the version-dependent
// interfaces is compiled once per renderer version with ORV_VRAY_VERSION set to 4, 5 or 6.
#pragma once

#ifndef ORV_VRAY_VERSION
#error "define ORV_VRAY_VERSION (4, 5 or 6) to use the renderer interfaces"
#endif
#if ORV_VRAY_VERSION != 4 && ORV_VRAY_VERSION != 5 && ORV_VRAY_VERSION != 6
#error "ORV_VRAY_VERSION must be 4, 5 or 6"
#endif
