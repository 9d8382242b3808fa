// Per-thread element pools: each render thread owns one record per element kind, so taking and
// giving back needs no lock. Elements are constructed once, when their block is allocated, and
// then reused as they are; the steady state allocates nothing.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <thread>

namespace VUtils {

template <class T>
struct PoolElement : public T {
    PoolElement() : T() {}
    PoolElement* poolNext = nullptr;   // free-list link, cleared while handed out
};

// Process-wide counters (one instance in the shared SDK library).
struct PoolCounters {
    std::atomic<uint64_t> blocksAllocated{0};
    std::atomic<uint64_t> elementsConstructed{0};
    std::atomic<uint64_t> elementsDestroyed{0};
    std::atomic<uint64_t> foreignThreadUses{0};   // a record used by a thread that does not own it
};
PoolCounters& poolCounters();

// Size of the cache line that records of different threads must not share.
constexpr size_t kPoolCacheLine = 64;

// Records of different threads are written on every take and give-back; they usually sit side
// by side in one array (one per render thread), so each takes whole cache lines of its own.
template <class T, int BlockSize = 16>
class alignas(kPoolCacheLine) PoolRecord {
    static_assert(BlockSize > 0, "blocks hold at least one element");

public:
    using Element = PoolElement<T>;

    PoolRecord() = default;
    ~PoolRecord() { freeAll(); }
    PoolRecord(const PoolRecord&) = delete;
    PoolRecord& operator=(const PoolRecord&) = delete;

    // Pops the free list, else takes the next unused element of the newest block, else
    // allocates a block (std::bad_alloc or the element constructor's exception propagates).
    Element* take() {
        noteThread();
        Element* e = freeList_;
        if (e) {
            freeList_ = e->poolNext;
        } else {
            if (!current_ || current_->used == BlockSize) newBlock();
            e = current_->at(current_->used++);
        }
        e->poolNext = nullptr;
        ++handedOut_;
        return e;
    }

    // The element becomes the head of the free list, neither destroyed nor cleared.
    void giveBack(Element* e) {
        if (!e) return;
        noteThread();
        --handedOut_;
        e->poolNext = freeList_;
        freeList_ = e;
    }

    // Destroys every element of every block and frees the blocks.
    void freeAll() {
        Block* b = blocks_;
        while (b) {
            Block* next = b->next;
            b->destroyAll();
            delete b;
            b = next;
        }
        blocks_ = current_ = nullptr;
        freeList_ = nullptr;
        handedOut_ = 0;
        blockCount_ = 0;
        owner_ = std::thread::id();
    }

    // Lets another thread adopt the record (a new render with new threads).
    void releaseOwnership() { owner_ = std::thread::id(); }

    int handedOut() const { return handedOut_; }
    size_t blockCount() const { return blockCount_; }
    size_t capacity() const { return blockCount_ * size_t(BlockSize); }

private:
    struct Block {
        Block* next = nullptr;
        int used = 0;
        alignas(Element) unsigned char storage[sizeof(Element) * BlockSize];

        Element* at(int i) { return std::launder(reinterpret_cast<Element*>(storage + sizeof(Element) * size_t(i))); }
        void destroyAll() {
            for (int i = 0; i < BlockSize; ++i) at(i)->~Element();
            poolCounters().elementsDestroyed += uint64_t(BlockSize);
        }
    };

    void newBlock() {
        Block* b = new Block;
        int built = 0;
        try {
            for (; built < BlockSize; ++built)
                new (b->storage + sizeof(Element) * size_t(built)) Element();
        } catch (...) {
            for (int i = 0; i < built; ++i) b->at(i)->~Element();
            delete b;
            throw;
        }
        b->next = blocks_;
        blocks_ = current_ = b;
        ++blockCount_;
        poolCounters().blocksAllocated += 1;
        poolCounters().elementsConstructed += uint64_t(BlockSize);
    }

    // A record belongs to the first thread that uses it; other users are counted, not stopped.
    void noteThread() {
        const std::thread::id self = std::this_thread::get_id();
        if (owner_ == std::thread::id()) owner_ = self;
        else if (owner_ != self) poolCounters().foreignThreadUses += 1;
    }

    Element* freeList_ = nullptr;
    Block* blocks_ = nullptr;
    Block* current_ = nullptr;
    int handedOut_ = 0;
    size_t blockCount_ = 0;
    std::thread::id owner_;
};

} // namespace VUtils
