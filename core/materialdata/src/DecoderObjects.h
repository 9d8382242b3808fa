// Owners for the decoding library's objects, so that every early exit of a decode releases
// what it made. The library hands out objects that are freed by their own destroy().
#pragma once

#include <OrvDecoding/OrvDecoding.h>

#include <memory>
#include <string>

namespace decoderobjects {

namespace orvdec = orv::decoding::v1_9;

struct Destroy {
    template <class T>
    void operator()(T* object) const {
        if (object != nullptr) {
            object->destroy();
        }
    }
};

template <class T>
using Owned = std::unique_ptr<T, Destroy>;

// Closes the file once, on every path out of the scope that opened it.
class OpenFile {
public:
    explicit OpenFile(orvdec::OrvFileHandle handle) : handle_(handle) {}
    ~OpenFile() { orvdec::orvCloseFile(&handle_); }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    orvdec::OrvFileHandle get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }

private:
    orvdec::OrvFileHandle handle_;
};

using TextQuery = bool (orvdec::TextureDecoder::*)(char*, int) const;

// Runs one narrow text query into a zeroed buffer of `bufferBytes`, passing `size` (one
// less, so the terminator always fits). A query that writes nothing reads as empty text.
inline std::string queryText(const orvdec::TextureDecoder& decoder, TextQuery query, bool* succeeded = nullptr,
                             int bufferBytes = 256) {
    std::string buffer(static_cast<std::size_t>(bufferBytes), '\0');
    const bool ok = (decoder.*query)(&buffer[0], bufferBytes - 1);
    if (succeeded != nullptr) {
        *succeeded = ok;
    }
    buffer.resize(buffer.find('\0') == std::string::npos ? buffer.size() : buffer.find('\0'));
    return buffer;
}

} // namespace decoderobjects
