// Opening the render host's input files (scene files, images to check) without waiting: opening
// a FIFO for reading waits for a writer, and a directory or a device is no file to read.
#pragma once

#include <string>
#include <sys/types.h>

namespace vrayhost {

// The kind of a file that is not a regular one, for messages: "a FIFO", "a directory", ...
std::string fileKindName(mode_t mode);

// A descriptor reading `path` (links followed), which must be a regular file; -1 otherwise,
// with the reason in `reason` (the system's text, or "it is a FIFO, not a regular file").
int openRegularFile(const std::string& path, std::string& reason);

} // namespace vrayhost
