// Reading the virtual slot of a member function, for the slot-order tests of the renderer
// interfaces and of the classes that implement them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>

namespace orv_slots {

#if defined(__x86_64__) && defined(__GNUC__)
constexpr bool kSlotsReadable = true;
#else
constexpr bool kSlotsReadable = false;
#endif

// Slot index of a virtual member function in the table of the class that declares it. In the
// Itanium C++ ABI on x86-64 a pointer to a virtual member holds 1 + the byte offset of its slot;
// a virtual destructor takes two slots (0 and 1) when it comes first.
template <class M>
long slotOf(M member) {
    static_assert(sizeof(M) == 2 * sizeof(void*), "not an Itanium pointer to member function");
    uintptr_t words[2];
    std::memcpy(words, &member, sizeof(words));
    if ((words[0] & 1u) == 0) return -1;   // not virtual
    return long((words[0] - 1) / sizeof(void*));
}

struct Slot {
    long actual;
    long expected;
    const char* role;
};

inline void expectSlots(const char* interfaceName, std::initializer_list<Slot> slots) {
    for (const Slot& s : slots) EXPECT_EQ(s.actual, s.expected) << interfaceName << ": " << s.role;
}

// A class adding one virtual behind an interface: its slot is the interface's slot count.
#define ORV_PROBE(Name, Base)                  \
    struct Name : Base {                       \
        virtual void probe() {}                \
    }

#define SKIP_WITHOUT_SLOTS()                                                       \
    if (!kSlotsReadable) GTEST_SKIP() << "slot offsets are read the Itanium x86-64 way only"

} // namespace orv_slots
