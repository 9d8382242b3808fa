/*
 * Tests PoolRecord, a pool that constructs its elements in whole blocks of N, hands them out with
 * take and takes them back with giveBack. A given-back element is handed out next, left as it was
 * and not constructed again. freeAll and the destructor destroy every element of every block, and
 * a constructor that throws inside a block takes that block back with it. Use from a thread other
 * than the owning one is counted in the global poolCounters until releaseOwnership lets the next
 * user adopt the record. Alignment of elements and cache-line separation between records in an
 * array are checked too.
 */
#include <vray/pool.h>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Static counters that SetUp resets before each test. The n-th construction throws before alive is
// incremented, so an element whose constructor threw is never counted as live.
struct Tracked {
    static int alive;
    static int throwOnConstruction;   // the n-th construction throws (0: never)
    static int constructions;
    Tracked() {
        ++constructions;
        if (throwOnConstruction && constructions == throwOnConstruction) throw std::runtime_error("no");
        ++alive;
    }
    ~Tracked() { --alive; }
    int value = 0;
};
int Tracked::alive = 0;
int Tracked::throwOnConstruction = 0;
int Tracked::constructions = 0;

class PoolTest : public ::testing::Test {
protected:
    void SetUp() override {
        Tracked::alive = 0;
        Tracked::throwOnConstruction = 0;
        Tracked::constructions = 0;
    }
};

using Record = VUtils::PoolRecord<Tracked, 4>;

TEST_F(PoolTest, GivenBackElementIsHandedOutNextUnclearedBeforeAnyNewOne) {
    Record r;
    Record::Element* a = r.take();
    a->value = 17;
    r.giveBack(a);
    Record::Element* b = r.take();
    EXPECT_EQ(b, a);
    EXPECT_EQ(b->value, 17);   // reused as it was left, not constructed again
    EXPECT_EQ(b->poolNext, nullptr);
    EXPECT_EQ(r.handedOut(), 1);
    r.giveBack(b);
    r.giveBack(nullptr);   // ignored
    EXPECT_EQ(r.handedOut(), 0);
}

TEST_F(PoolTest, SteadyStateAllocatesNoBlocks) {
    Record r;
    const uint64_t before = VUtils::poolCounters().blocksAllocated.load();
    std::vector<Record::Element*> held;
    for (int round = 0; round < 1000; ++round) {
        // Six elements held at once need two blocks of four; every later round reuses them.
        for (int i = 0; i < 6; ++i) held.push_back(r.take());   // six at once: two blocks of four
        for (Record::Element* e : held) r.giveBack(e);
        held.clear();
    }
    EXPECT_EQ(r.blockCount(), 2u);
    EXPECT_EQ(VUtils::poolCounters().blocksAllocated.load() - before, 2u);
    // Two blocks of four give 8 constructions in total over all 1000 rounds.
    EXPECT_EQ(Tracked::constructions, 8);   // whole blocks, once
}

TEST_F(PoolTest, FreeAllDestroysEveryElementOfEveryBlock) {
    {
        Record r;
        r.take();
        for (int i = 0; i < 5; ++i) r.take();
        // Six takes span two blocks, and all eight elements of both blocks are constructed, not
        // only the six handed out.
        EXPECT_EQ(Tracked::alive, 8);
        r.freeAll();
        EXPECT_EQ(Tracked::alive, 0);
        EXPECT_EQ(r.handedOut(), 0);
        EXPECT_EQ(r.blockCount(), 0u);
        r.take();   // usable again after freeing
        EXPECT_EQ(Tracked::alive, 4);
    }
    EXPECT_EQ(Tracked::alive, 0);   // the destructor frees too
}

TEST_F(PoolTest, ConstructorFailureInsideABlockLeaksNothingAndPropagates) {
    Record r;
    // The third construction, inside the first block, throws: the two elements already built must
    // be destroyed and the block dropped.
    Tracked::throwOnConstruction = 3;
    EXPECT_THROW(r.take(), std::runtime_error);
    EXPECT_EQ(Tracked::alive, 0);
    EXPECT_EQ(r.handedOut(), 0);
    EXPECT_EQ(r.blockCount(), 0u);
    Tracked::throwOnConstruction = 0;
    EXPECT_NE(r.take(), nullptr);
}

TEST_F(PoolTest, UseFromAThreadThatDoesNotOwnTheRecordIsCounted) {
    Record r;
    // The first use happens on the test thread; uses from the other thread below are then counted
    // as foreign.
    r.giveBack(r.take());
    const uint64_t before = VUtils::poolCounters().foreignThreadUses.load();
    std::thread([&r] { r.giveBack(r.take()); }).join();
    // One take and one giveBack on the other thread make two foreign uses.
    EXPECT_EQ(VUtils::poolCounters().foreignThreadUses.load() - before, 2u);
    r.releaseOwnership();
    std::thread([&r] { r.giveBack(r.take()); }).join();   // adopted by the new thread
    EXPECT_EQ(VUtils::poolCounters().foreignThreadUses.load() - before, 2u);
}

struct alignas(16) Wide {
    float v[4];
};

TEST_F(PoolTest, ElementsKeepTheirAlignment) {
    // Blocks of three 16-byte-aligned elements; seven takes reach a third block, so alignment is
    // checked in each block.
    VUtils::PoolRecord<Wide, 3> r;
    for (int i = 0; i < 7; ++i) {
        auto* e = r.take();
        EXPECT_EQ(reinterpret_cast<uintptr_t>(e) % alignof(Wide), 0u);
    }
}

TEST_F(PoolTest, RecordsOfAnArrayNeverShareACacheLine) {
    // One record per render thread, side by side as materials allocate them: a line shared by
    // two records would bounce between their threads at every take and give-back.
    std::unique_ptr<VUtils::PoolRecord<Wide, 3>[]> records(new VUtils::PoolRecord<Wide, 3>[4]);
    for (int i = 0; i < 4; ++i) {
        const uintptr_t first = reinterpret_cast<uintptr_t>(&records[size_t(i)]);
        EXPECT_EQ(first % 64, 0u) << i;
        if (i > 0) {
            // The last byte of the previous record must lie on a different 64-byte line than the
            // first byte of this one.
            const uintptr_t previousLast = reinterpret_cast<uintptr_t>(&records[size_t(i - 1)]) + sizeof(records[0]) - 1;
            EXPECT_NE(first / 64, previousLast / 64) << i;
        }
    }
    // A size that is a multiple of 64 makes every record in an array start on a new cache line.
    EXPECT_EQ(sizeof(VUtils::PoolRecord<Wide, 3>) % 64, 0u);
}

} // namespace
