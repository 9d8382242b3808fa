// Where a file's bytes live: all in memory, or read on demand from an open
// descriptor. Shared (immutable) by the file and by every decoder made from it,
// so decoders keep working after the file is closed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace orv {
namespace detail {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t size() const = 0;
    // Copies [offset, offset + count) into dest; false on a short read. Safe to
    // call from several threads.
    virtual bool read(std::uint64_t offset, std::uint64_t count, void* dest) const = 0;
    // The bytes themselves when they are in memory, else null.
    virtual const std::uint8_t* data() const { return nullptr; }
};

// Opens `utf8Path`; eager: read everything now. Null with `error` set on failure.
std::shared_ptr<const ByteSource> openByteSource(const std::string& utf8Path, bool eager, std::string& error);

}  // namespace detail
}  // namespace orv
