// Counts the heap bytes held by the whole process (operator new, malloc and
// calloc alike, in the decoding library and the material layer too): the
// sanitizers' allocation hooks under ASan and TSan, else this binary's own
// malloc in front of the C library's. Linking AllocationCounter.cpp installs it.
#pragma once

#include <cstdint>

namespace orvtest {

// Watches the bytes held from its construction on: the most at any moment and
// the change so far. One watch at a time (each resets the peak).
class AllocationWatch {
public:
    AllocationWatch();
    std::int64_t peakBytes() const;  // highest count above the start
    std::int64_t heldBytes() const;  // count now, above the start

private:
    std::int64_t start_;
};

}  // namespace orvtest
