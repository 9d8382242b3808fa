// The renderer version a binary is built for, as an ELF note ("Orv", type kRendererVersionNoteType,
// a 32-bit version number). Modules that the renderer reaches only through another application's
// interfaces (the 3ds Max modules) carry it by linking the stand-in's vraysdk_version_note_vN
// objects, so that a host can refuse a module built for another renderer version before it calls
// an interface whose virtual table differs between versions.
#pragma once

namespace VUtils {

constexpr const char* kRendererVersionNoteName = "Orv";
constexpr unsigned kRendererVersionNoteType = 1;

} // namespace VUtils
