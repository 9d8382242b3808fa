/*
 * Chunked in-memory streams in which every chunk is a 2-byte id and a 4-byte payload length, both
 * little-endian, followed by the payload; chunks can nest. Saving reserves the length when a chunk
 * opens and patches it when the chunk closes. Loading keeps a stack of open chunk ends, never
 * reads past limit(), and jumps to the chunk end on close. Both sides count their calls and can be
 * made to fail from a given call onwards.
 */
#include <maxsdk/ioapi.h>

#include <cstring>

namespace {

constexpr std::size_t kHeaderSize = 2 + 4;

void putU32(std::uint8_t* out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint32_t getU32(const std::uint8_t* in) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(in[i]) << (8 * i);
    return v;
}

} // namespace

void MemorySave::BeginChunk(USHORT id) {
    open_.push_back(bytes_.size());
    bytes_.push_back(static_cast<std::uint8_t>(id));
    bytes_.push_back(static_cast<std::uint8_t>(id >> 8));
    // These four bytes hold the length as a placeholder, and EndChunk fills them in once the
    // payload is known.
    bytes_.resize(bytes_.size() + 4, 0);
}

void MemorySave::EndChunk() {
    if (open_.empty()) return;
    const std::size_t header = open_.back();
    open_.pop_back();
    // The length excludes the header: a chunk opened at offset 0 with 4 payload bytes ends at size
    // 10, which gives 10 - 0 - 6 = 4.
    putU32(&bytes_[header + 2], static_cast<std::uint32_t>(bytes_.size() - header - kHeaderSize));
}

IOResult MemorySave::Write(const void* data, ULONG size, ULONG* written) {
    ++writes_;
    if (written) *written = 0;
    // With failFrom_ at 3, the first two writes succeed and every later one fails; a value of 0
    // turns this off.
    if (failFrom_ > 0 && writes_ >= failFrom_) return IO_ERROR;
    const auto* p = static_cast<const std::uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + size);
    if (written) *written = size;
    return IO_OK;
}

IOResult MemorySave::WriteWString(const MCHAR* text) {
    const std::wstring value = text ? text : L"";
    // The string is stored as a 4-byte count followed by each character widened to 4 bytes,
    // whatever the size of wchar_t, so "ab" takes 12 bytes sent in one write.
    std::vector<std::uint8_t> encoded(4 + 4 * value.size());
    putU32(encoded.data(), static_cast<std::uint32_t>(value.size()));
    for (std::size_t i = 0; i < value.size(); ++i) putU32(&encoded[4 + 4 * i], static_cast<std::uint32_t>(value[i]));
    ULONG written = 0;
    return Write(encoded.data(), static_cast<ULONG>(encoded.size()), &written);
}

MemoryLoad::MemoryLoad(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

IOResult MemoryLoad::OpenChunk() {
    const std::size_t end = limit();
    if (position_ >= end) return IO_END;
    if (end - position_ < kHeaderSize) return IO_ERROR;
    const USHORT id = static_cast<USHORT>(bytes_[position_] | (bytes_[position_ + 1] << 8));
    const std::size_t length = getU32(&bytes_[position_ + 2]);
    // Compared against what is left rather than position plus length, so a huge stored length
    // cannot wrap the sum.
    if (length > end - position_ - kHeaderSize) return IO_ERROR;
    position_ += kHeaderSize;
    open_.push_back({id, position_ + length});
    return IO_OK;
}

USHORT MemoryLoad::CurChunkID() { return open_.empty() ? 0 : open_.back().id; }

IOResult MemoryLoad::CloseChunk() {
    if (open_.empty()) return IO_ERROR;
    // Any unread payload is skipped, so a reader may stop early inside a chunk.
    position_ = open_.back().end;
    open_.pop_back();
    return IO_OK;
}

IOResult MemoryLoad::Read(void* data, ULONG size, ULONG* read) {
    ++reads_;
    if (read) *read = 0;
    if (failFrom_ > 0 && reads_ >= failFrom_) return IO_ERROR;
    if (size > limit() - position_) return IO_ERROR;
    std::memcpy(data, &bytes_[position_], size);
    position_ += size;
    if (read) *read = size;
    return IO_OK;
}

IOResult MemoryLoad::ReadWString(std::wstring& text) {
    std::uint8_t count[4];
    ULONG got = 0;
    if (Read(count, 4, &got) != IO_OK) return IO_ERROR;
    const std::uint32_t n = getU32(count);
    // The count comes from the stream: check it against what is left before allocating.
    if (n > (limit() - position_) / 4) return IO_ERROR;
    std::vector<std::uint8_t> chars(4 * static_cast<std::size_t>(n));
    if (n > 0 && Read(chars.data(), static_cast<ULONG>(chars.size()), &got) != IO_OK) return IO_ERROR;
    text.resize(n);
    for (std::uint32_t i = 0; i < n; ++i) text[i] = static_cast<wchar_t>(getU32(&chars[4 * i]));
    return IO_OK;
}
