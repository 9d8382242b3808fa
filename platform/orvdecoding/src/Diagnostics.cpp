/*
 * Keeps each thread's last error text and the process-wide object counters, and exposes both
 * through the public API. setLastError and clearLastError act on a thread_local string, so a
 * thread reads only its own failures. The counters live in one function-local static built on
 * first use, and orvGetCounters and orvResetCounters touch each atomic on its own.
 */
#include "Diagnostics.h"

#include <OrvDecoding/OrvDecoding.h>

namespace orv {
namespace detail {
namespace {
// Per thread: render threads and loaders must not see each other's failures.
thread_local std::string lastError;
}  // namespace

void setLastError(std::string text) { lastError = std::move(text); }
void clearLastError() { lastError.clear(); }

Counters& counters() {
    static Counters instance;
    return instance;
}

}  // namespace detail

namespace decoding {
namespace v1_9 {

// The pointer may be invalidated when the same thread next sets or clears its error.
const char* orvGetLastErrorText() { return detail::lastError.c_str(); }
void orvClearLastError() { detail::clearLastError(); }

OrvCounters orvGetCounters() {
    const auto& c = detail::counters();
    return OrvCounters{c.filesOpened.load(),
                       c.filesClosed.load(),
                       c.openFailures.load(),
                       c.textureDecodersCreated.load(),
                       c.textureDecodersDestroyed.load(),
                       c.cpuDecodersCreated.load(),
                       c.cpuDecodersDestroyed.load(),
                       c.samplersCreated.load(),
                       c.samplersDestroyed.load(),
                       c.decodersDestroyedBeforeTheirLayers.load()};
}

void orvResetCounters() {
    auto& c = detail::counters();
    // Each counter is stored on its own, so the reset is not one atomic step.
    for (auto* a : {&c.filesOpened, &c.filesClosed, &c.openFailures, &c.textureDecodersCreated,
                    &c.textureDecodersDestroyed, &c.cpuDecodersCreated, &c.cpuDecodersDestroyed, &c.samplersCreated,
                    &c.samplersDestroyed, &c.decodersDestroyedBeforeTheirLayers})
        a->store(0);
}

}  // namespace v1_9
}  // namespace decoding
}  // namespace orv
