// The allocation-failure tests ask for more memory than exists; under AddressSanitizer such a
// request must come back as a failed allocation (std::bad_alloc) instead of ending the process.
extern "C" const char* __asan_default_options() {
    return "allocator_may_return_null=1";
}
