// Text of the Maya API stand-in: UTF-8 inside, wide text converted at the edges.
#pragma once

#include <iosfwd>
#include <string>

class MString {
public:
    MString() = default;
    MString(const char* text);     // NOLINT: implicit, as the API's
    MString(const wchar_t* text);  // NOLINT
    MString(const std::string& text) : utf8_(text) {}

    const char* asChar() const { return utf8_.c_str(); }
    // Valid until this string changes.
    const wchar_t* asWChar() const;
    unsigned int length() const { return static_cast<unsigned int>(utf8_.size()); }
    unsigned int numChars() const;

    MString& operator+=(const MString& other);
    MString& operator+=(const char* other);
    // Appends the number as shortest decimal text ("2", "-1", "0.5").
    MString& operator+=(double value);
    MString& operator+=(int value);
    MString operator+(const MString& other) const;
    MString operator+(const char* other) const;

    bool operator==(const MString& other) const { return utf8_ == other.utf8_; }
    bool operator!=(const MString& other) const { return utf8_ != other.utf8_; }
    bool operator==(const char* other) const { return utf8_ == (other ? other : ""); }
    bool operator!=(const char* other) const { return !(*this == other); }
    bool operator<(const MString& other) const { return utf8_ < other.utf8_; }

    const std::string& str() const { return utf8_; }

private:
    std::string utf8_;
    mutable std::wstring wide_;
};

std::ostream& operator<<(std::ostream& out, const MString& text);
