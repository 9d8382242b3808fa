// The renderer's owned 8-bit text. Unset (null) and empty are different states.
#pragma once

#include <cstring>
#include <string>

namespace VUtils {

// Owns a heap copy made with new[] and freed in clear; null means unset, while "" means set but
// empty.
class CharString {
public:
    CharString() = default;
    CharString(const char* text) { set(text); }
    // Copying an unset string leaves the copy unset.
    CharString(const CharString& o) { set(o.ptr()); }
    // The source gives up its buffer and becomes unset, so the buffer is freed exactly once.
    CharString(CharString&& o) noexcept : data_(o.data_) { o.data_ = nullptr; }
    CharString& operator=(const CharString& o) {
        if (this != &o) set(o.ptr());
        return *this;
    }
    CharString& operator=(CharString&& o) noexcept {
        if (this != &o) {
            clear();
            data_ = o.data_;
            o.data_ = nullptr;
        }
        return *this;
    }
    CharString& operator=(const char* text) {
        set(text);
        return *this;
    }
    ~CharString() { clear(); }

    // Null when unset.
    const char* ptr() const { return data_; }
    bool isSet() const { return data_ != nullptr; }
    // Reports true for an unset string as well as for "".
    bool empty() const { return !data_ || !*data_; }
    size_t length() const { return data_ ? std::strlen(data_) : 0; }
    std::string str() const { return data_ ? std::string(data_) : std::string(); }

    void set(const char* text) {
        // Setting the string's own pointer is a no-op; a pointer into the middle of its buffer
        // still works, because the copy is made before clear frees the old buffer.
        if (text == data_) return;
        char* copy = nullptr;
        if (text) {
            const size_t n = std::strlen(text);
            copy = new char[n + 1];
            std::memcpy(copy, text, n + 1);
        }
        clear();
        data_ = copy;
    }
    void clear() {
        delete[] data_;
        data_ = nullptr;
    }

private:
    char* data_ = nullptr;
};

} // namespace VUtils
