// Chunk streams: nesting, skipping, text, bounds of a damaged stream, injected failures.
#include <maxsdk/ioapi.h>

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// Outer chunk 0x10 holds chunk 0x11 (the 4-byte int 7) and chunk 0x12 (a wide string). It is
// followed by an empty top-level sibling, 0x20.
std::vector<std::uint8_t> nested() {
    MemorySave out;
    out.BeginChunk(0x10);
    out.BeginChunk(0x11);
    const std::int32_t v = 7;
    ULONG n = 0;
    out.Write(&v, 4, &n);
    out.EndChunk();
    out.BeginChunk(0x12);
    out.WriteWString(L"text \u00e9");
    out.EndChunk();
    out.EndChunk();
    out.BeginChunk(0x20);
    out.EndChunk();
    return out.bytes();
}

TEST(ChunkStreams, NestedChunksReadBackLevelByLevel) {
    MemoryLoad in(nested());
    ASSERT_EQ(in.OpenChunk(), IO_OK);
    EXPECT_EQ(in.CurChunkID(), 0x10);
    ASSERT_EQ(in.OpenChunk(), IO_OK);
    EXPECT_EQ(in.CurChunkID(), 0x11);
    std::int32_t v = 0;
    ULONG n = 0;
    EXPECT_EQ(in.Read(&v, 4, &n), IO_OK);
    EXPECT_EQ(v, 7);
    // Chunk 0x11 holds exactly 4 bytes, so once they are read, even one more byte is refused.
    EXPECT_EQ(in.Read(&v, 1, &n), IO_ERROR) << "reading past the chunk";
    in.CloseChunk();
    ASSERT_EQ(in.OpenChunk(), IO_OK);
    std::wstring text;
    EXPECT_EQ(in.ReadWString(text), IO_OK);
    EXPECT_EQ(text, L"text \u00e9");
    in.CloseChunk();
    // IO_END means 0x10 has no further child; the CloseChunk after it closes 0x10 itself.
    EXPECT_EQ(in.OpenChunk(), IO_END);
    in.CloseChunk();
    ASSERT_EQ(in.OpenChunk(), IO_OK);  // unread content was skipped
    EXPECT_EQ(in.CurChunkID(), 0x20);
    in.CloseChunk();
    EXPECT_EQ(in.OpenChunk(), IO_END);
}

TEST(ChunkStreams, DamagedLengthsAndCountsAreRefused) {
    std::vector<std::uint8_t> bytes = nested();
    std::vector<std::uint8_t> longer = bytes;
    // Byte 2 is the low byte of the outer chunk's 32-bit length, which follows its 16-bit id.
    longer[2] = 0xFF;  // the outer chunk claims more than the stream holds
    MemoryLoad in(longer);
    EXPECT_EQ(in.OpenChunk(), IO_ERROR);

    MemorySave out;
    out.BeginChunk(1);
    // This count would mean about a billion wide characters, but the chunk holds only the 4-byte
    // count, so ReadWString must fail before reserving space.
    const std::uint32_t hugeCount = 0x40000000;
    ULONG n = 0;
    out.Write(&hugeCount, 4, &n);
    out.EndChunk();
    MemoryLoad text(out.bytes());
    ASSERT_EQ(text.OpenChunk(), IO_OK);
    std::wstring s;
    EXPECT_EQ(text.ReadWString(s), IO_ERROR) << "a text count beyond the chunk must not allocate";
}

TEST(ChunkStreams, InjectedFailures) {
    MemorySave out;
    // The first write succeeds; the second and every later one fail and report 0 bytes written.
    out.failWritesFrom(2);
    ULONG n = 0;
    const int v = 1;
    EXPECT_EQ(out.Write(&v, 4, &n), IO_OK);
    EXPECT_EQ(out.Write(&v, 4, &n), IO_ERROR);
    EXPECT_EQ(n, 0u);
    MemoryLoad in(nested());
    // The OpenChunk results are not checked; only the Read that follows is required to fail.
    in.failReadsFrom(1);
    in.OpenChunk();
    in.OpenChunk();
    int read = 0;
    EXPECT_EQ(in.Read(&read, 4, &n), IO_ERROR);
}

} // namespace
