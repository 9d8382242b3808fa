// Where a file's bytes come from: an open descriptor, read on demand. Shared
// (immutable) by the file and by every decoder made from it, so decoders keep
// working after the file handle is closed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace orv {
namespace detail {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t size() const = 0;
    // Copies [offset, offset + count) into dest; false on a short read. Safe to
    // call from several threads.
    virtual bool read(std::uint64_t offset, std::uint64_t count, void* dest) const = 0;
};

// Opens `utf8Path`; readAhead: ask the system to bring the whole file into its
// cache now, as it will all be read. Null with `error` set on failure.
std::shared_ptr<const ByteSource> openByteSource(const std::string& utf8Path, bool readAhead, std::string& error);

}  // namespace detail
}  // namespace orv
