// The counting side of AllocationCounting.h: the global operator new replaced, and the wrapped
// mutex and static-guard functions, each counting while armed.
#include "AllocationCounting.h"

#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {
// gArmed gates counting for every thread at once. Relaxed ordering suffices because only the
// totals matter, and they are read after the work.
std::atomic<bool> gArmed{false};
std::atomic<long> gAllocations{0};
std::atomic<long> gLocks{0};

// Counts a request before trying it, so failed allocations count too. A zero-byte request becomes
// 1 byte so that a distinct pointer can come back. Alignments above max_align_t go through
// posix_memalign, which the std::align_val_t forms need.
void* countedAlloc(std::size_t size, std::size_t align = 0) {
    if (gArmed.load(std::memory_order_relaxed)) gAllocations.fetch_add(1, std::memory_order_relaxed);
    void* p = nullptr;
    if (align > alignof(std::max_align_t)) {
        if (posix_memalign(&p, align, size ? size : 1) != 0) p = nullptr;
    } else {
        p = std::malloc(size ? size : 1);
    }
    return p;
}
// The plain and aligned forms of new throw std::bad_alloc on failure. The nothrow forms return the
// null from countedAlloc instead.
void* throwingAlloc(std::size_t size, std::size_t align = 0) {
    void* p = countedAlloc(size, align);
    if (!p) throw std::bad_alloc();
    return p;
}
void noteLock() {
    if (gArmed.load(std::memory_order_relaxed)) gLocks.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

void* operator new(std::size_t size) { return throwingAlloc(size); }
void* operator new[](std::size_t size) { return throwingAlloc(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return countedAlloc(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return countedAlloc(size); }
void* operator new(std::size_t size, std::align_val_t a) { return throwingAlloc(size, std::size_t(a)); }
void* operator new[](std::size_t size, std::align_val_t a) { return throwingAlloc(size, std::size_t(a)); }
// Every delete form uses free, which releases memory from both malloc and posix_memalign.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

extern "C" {
// When the binary is linked with --wrap for these symbols, calls to the original names reach the
// __wrap_ functions, and the __real_ names reach the originals.
int __real_pthread_mutex_lock(pthread_mutex_t* m);
int __real_pthread_mutex_trylock(pthread_mutex_t* m);
int __real_pthread_mutex_unlock(pthread_mutex_t* m);
int __real___cxa_guard_acquire(long long* guard);
int __wrap_pthread_mutex_lock(pthread_mutex_t* m) {
    noteLock();
    return __real_pthread_mutex_lock(m);
}
int __wrap_pthread_mutex_trylock(pthread_mutex_t* m) {
    noteLock();
    return __real_pthread_mutex_trylock(m);
}
// Unlocks are passed through uncounted, so each locking counts once.
int __wrap_pthread_mutex_unlock(pthread_mutex_t* m) { return __real_pthread_mutex_unlock(m); }
// The guard call counts as a lock, so a function-local static initialised during the armed window
// shows in the count.
int __wrap___cxa_guard_acquire(long long* guard) {
    noteLock();
    return __real___cxa_guard_acquire(guard);
}
}

namespace orv_test {

// The counters are reset before arming, so a measurement never includes counts left from an
// earlier one.
void armCounting() {
    gAllocations = 0;
    gLocks = 0;
    gArmed = true;
}

// Disarming first means nothing done while reading or returning the result is counted.
Counts disarmCounting() {
    gArmed = false;
    return {gAllocations.load(), gLocks.load()};
}

}  // namespace orv_test
