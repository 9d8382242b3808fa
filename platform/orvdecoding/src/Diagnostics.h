// Per-thread last error text and process-wide object counters.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace orv {
namespace detail {

void setLastError(std::string text);
void clearLastError();

struct Counters {
    std::atomic<std::int64_t> filesOpened{0}, filesClosed{0}, openFailures{0};
    std::atomic<std::int64_t> textureDecodersCreated{0}, textureDecodersDestroyed{0};
    std::atomic<std::int64_t> cpuDecodersCreated{0}, cpuDecodersDestroyed{0};
    std::atomic<std::int64_t> samplersCreated{0}, samplersDestroyed{0};
    std::atomic<std::int64_t> decodersDestroyedBeforeTheirLayers{0};
};
Counters& counters();

// Runs f() and turns any exception into the last error and `failure`; API
// entry points use it so that nothing escapes the library boundary.
template <class R, class F>
R guarded(const char* operation, R failure, F&& f) noexcept {
    try {
        return f();
    } catch (const std::exception& e) {
        setLastError(std::string(operation) + ": " + e.what());
    } catch (...) {
        setLastError(std::string(operation) + ": unknown failure");
    }
    return failure;
}

}  // namespace detail
}  // namespace orv
