/*
 * Sends whole lines either to a replaceable sink or, when none is set, as raw bytes plus a newline
 * to stdout or stderr, flushed at once. One mutex serialises both the writes and the swapping of
 * the sink.
 */
#include "ConsoleOutput.h"

#include <cstdio>
#include <mutex>

namespace orvmaya {

namespace {

std::mutex& sinkMutex() {
    static std::mutex m;
    return m;
}

std::function<void(ConsoleStream, const std::string&)>& sink() {
    static std::function<void(ConsoleStream, const std::string&)> s;
    return s;
}

} // namespace

void writeConsoleLine(ConsoleStream stream, const std::string& utf8Line) {
    // The lock is held while the sink runs, so a sink that itself writes a console line would
    // deadlock on this non-recursive mutex.
    std::lock_guard<std::mutex> lock(sinkMutex());
    if (sink()) {
        sink()(stream, utf8Line);
        return;
    }
    std::FILE* out = stream == ConsoleStream::Output ? stdout : stderr;
    std::fwrite(utf8Line.data(), 1, utf8Line.size(), out);
    std::fputc('\n', out);
    std::fflush(out);
}

void setConsoleSink(std::function<void(ConsoleStream, const std::string&)> newSink) {
    std::lock_guard<std::mutex> lock(sinkMutex());
    sink() = std::move(newSink);
}

} // namespace orvmaya
