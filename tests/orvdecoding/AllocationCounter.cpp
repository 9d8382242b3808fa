/*
 * Keeps a process-wide count of heap bytes held and of the highest count reached, fed either by
 * the sanitizer allocation hooks or by allocation functions defined here in front of the C
 * library's. Both paths call add on each allocation and subtract on each release, using the size
 * the allocator reports for the block rather than the size requested. AllocationWatch records the
 * held count at construction and resets the peak to it, so its readings are relative to that
 * moment.
 */
#include "AllocationCounter.h"

#include <atomic>
#include <cerrno>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ORV_TEST_SANITIZER_HOOKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ORV_TEST_SANITIZER_HOOKS 1
#endif
#endif

#if ORV_TEST_SANITIZER_HOOKS
// The sanitizer runtimes' allocator interface (GCC ships no header for it).
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, std::size_t),
                                              void (*onFree)(const volatile void*));
std::size_t __sanitizer_get_allocated_size(const volatile void* p);
}
#else
#include <malloc.h>
#endif

namespace {

std::atomic<std::int64_t> held{0};
std::atomic<std::int64_t> peak{0};

void add(std::size_t bytes) {
    // += returns the new total, which becomes this allocation's candidate for the peak.
    const std::int64_t now = held += std::int64_t(bytes);
    std::int64_t seen = peak.load();
    // On failure compare_exchange_weak reloads seen, so the loop ends once peak is at least now,
    // whichever thread raised it.
    while (now > seen && !peak.compare_exchange_weak(seen, now)) {
    }
}

void subtract(std::size_t bytes) { held -= std::int64_t(bytes); }

#if ORV_TEST_SANITIZER_HOOKS

void onMalloc(const volatile void*, std::size_t size) { add(size); }
// Called before the block is released, so its size is still known.
void onFree(const volatile void* p) {
    if (p) subtract(__sanitizer_get_allocated_size(p));
}
// Initialising a namespace-scope constant installs the hooks during static initialisation, before
// any test runs.
const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree);

#endif

}  // namespace

#if !ORV_TEST_SANITIZER_HOOKS
// The C library's allocator behind its exported entry names; every allocation
// of the process (operator new included) comes through here.
extern "C" {
void* __libc_malloc(std::size_t) noexcept;
void __libc_free(void*) noexcept;
void* __libc_calloc(std::size_t, std::size_t) noexcept;
void* __libc_realloc(void*, std::size_t) noexcept;
void* __libc_memalign(std::size_t, std::size_t) noexcept;
void* __libc_valloc(std::size_t) noexcept;
void* __libc_pvalloc(std::size_t) noexcept;

namespace {
void* counted(void* p) {
    // The usable size can exceed the request; free subtracts that same figure, so each block's add
    // and subtract match.
    if (p) add(malloc_usable_size(p));
    return p;
}
}  // namespace

void* malloc(std::size_t size) noexcept { return counted(__libc_malloc(size)); }
void* calloc(std::size_t count, std::size_t size) noexcept { return counted(__libc_calloc(count, size)); }
void free(void* p) noexcept {
    if (p) subtract(malloc_usable_size(p));
    __libc_free(p);
}
void* realloc(void* p, std::size_t size) noexcept {
    const std::size_t before = p ? malloc_usable_size(p) : 0;
    void* q = __libc_realloc(p, size);
    // A failed nonzero resize leaves p allocated and the count untouched; otherwise the old size
    // is removed and the new block's size, if there is one, is added.
    if (q || size == 0) {  // moved, resized or (size 0) freed
        subtract(before);
        counted(q);
    }
    return q;
}
void* memalign(std::size_t alignment, std::size_t size) noexcept {
    return counted(__libc_memalign(alignment, size));
}
void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
    return counted(__libc_memalign(alignment, size));
}
int posix_memalign(void** out, std::size_t alignment, std::size_t size) noexcept {
    // The alignment must be a power of two and a multiple of sizeof(void*): on 64-bit, 16 passes
    // and 12 is refused with EINVAL before anything is allocated.
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
    void* p = counted(__libc_memalign(alignment, size));
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}
void* valloc(std::size_t size) noexcept { return counted(__libc_valloc(size)); }
void* pvalloc(std::size_t size) noexcept { return counted(__libc_pvalloc(size)); }
}
#endif

namespace orvtest {

AllocationWatch::AllocationWatch() : start_(held.load()) {
#if ORV_TEST_SANITIZER_HOOKS
    (void)hooksInstalled;
#endif
    // Setting the peak to the current count makes peakBytes 0 until more is allocated.
    peak.store(start_);
}
std::int64_t AllocationWatch::peakBytes() const { return peak.load() - start_; }
std::int64_t AllocationWatch::heldBytes() const { return held.load() - start_; }

}  // namespace orvtest
