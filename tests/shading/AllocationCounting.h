// Counts of heap allocations and mutex locks taken while a piece of work runs. A test binary
// that links AllocationCounting.cpp gets the global operator new replaced; it must also wrap
// the pthread mutex functions and the static-guard function at link time (see CMakeLists.txt),
// so that std::mutex and function-local statics are counted too.
#pragma once

namespace orv_test {

struct Counts {
    long allocations, locks;
};

void armCounting();
Counts disarmCounting();

template <class F>
Counts counted(F work) {
    armCounting();
    work();
    return disarmCounting();
}

}  // namespace orv_test
