// The plug-in's console lines ("Loading Orv file ...", "API error detected in ...").
//
// They leave as UTF-8 bytes through the narrow C streams. Writing wide text to stdout
// would make the stream wide-oriented, after which every narrow write of the host on the
// same stream fails silently; and a character the C locale cannot convert would put the
// wide stream into a failed state for good.
#pragma once

#include <functional>
#include <string>

namespace orvmaya {

enum class ConsoleStream { Output, Error };

// One whole line (the newline is added).
void writeConsoleLine(ConsoleStream stream, const std::string& utf8Line);

// Replaces the destination (tests); an empty function restores stdout and stderr.
void setConsoleSink(std::function<void(ConsoleStream, const std::string&)> sink);

} // namespace orvmaya
