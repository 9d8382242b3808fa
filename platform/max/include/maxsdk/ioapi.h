// Scene streams: nested chunks with 16-bit ids. The application hands objects an ISave or an
// ILoad; MemorySave and MemoryLoad are the application's in-memory streams, with failure
// injection for tests.
#pragma once

#include <maxsdk/types.h>

#include <cstdint>
#include <string>
#include <vector>

class MAXSDK_EXPORT ISave {
public:
    virtual ~ISave() = default;
    virtual void BeginChunk(USHORT id) = 0;
    virtual void EndChunk() = 0;
    virtual IOResult Write(const void* data, ULONG size, ULONG* written) = 0;
    virtual IOResult WriteWString(const MCHAR* text) = 0;
};

class MAXSDK_EXPORT ILoad {
public:
    virtual ~ILoad() = default;
    // IO_OK with the next chunk of the current level open; IO_END when the level has no more;
    // IO_ERROR when the stream is damaged.
    virtual IOResult OpenChunk() = 0;
    virtual USHORT CurChunkID() = 0;
    // Skips what is left of the open chunk.
    virtual IOResult CloseChunk() = 0;
    // Reads exactly `size` bytes of the open chunk, or fails with IO_ERROR and reads nothing.
    virtual IOResult Read(void* data, ULONG size, ULONG* read) = 0;
    virtual IOResult ReadWString(std::wstring& text) = 0;
};

// Chunk layout: 16-bit id, 32-bit payload length, payload (little-endian).
class MAXSDK_EXPORT MemorySave : public ISave {
public:
    void BeginChunk(USHORT id) override;
    void EndChunk() override;
    IOResult Write(const void* data, ULONG size, ULONG* written) override;
    IOResult WriteWString(const MCHAR* text) override;

    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    int openChunkDepth() const { return static_cast<int>(open_.size()); }
    int writeCount() const { return writes_; }
    // Write number `n` (counted from 1 over the stream's life) and every later one fail.
    void failWritesFrom(int n) { failFrom_ = n; }

private:
    std::vector<std::uint8_t> bytes_;
    std::vector<std::size_t> open_;  // offsets of the open chunks' headers
    int writes_ = 0;
    int failFrom_ = 0;
};

class MAXSDK_EXPORT MemoryLoad : public ILoad {
public:
    explicit MemoryLoad(std::vector<std::uint8_t> bytes);
    IOResult OpenChunk() override;
    USHORT CurChunkID() override;
    IOResult CloseChunk() override;
    IOResult Read(void* data, ULONG size, ULONG* read) override;
    IOResult ReadWString(std::wstring& text) override;

    int openChunkDepth() const { return static_cast<int>(open_.size()); }
    // Read number `n` (counted from 1) and every later one fail.
    void failReadsFrom(int n) { failFrom_ = n; }

private:
    struct Open {
        USHORT id;
        std::size_t end;
    };
    std::size_t limit() const { return open_.empty() ? bytes_.size() : open_.back().end; }
    std::vector<std::uint8_t> bytes_;
    std::size_t position_ = 0;
    std::vector<Open> open_;
    int reads_ = 0;
    int failFrom_ = 0;
};
