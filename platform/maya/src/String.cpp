/*
 * Stands in for the Maya string, status, console and argument types, backed by a UTF-8 std::string
 * and the shared mayastandin::Application state. MString keeps UTF-8 as its only stored form and
 * converts to and from wchar_t through the local converters on demand. MStatus::perror and the
 * MGlobal display calls both feed the application's console list rather than printing directly.
 * MArgList keeps its words as MStrings and parses numbers from them only when a typed get is
 * called.
 */
#include <maya/MArgList.h>
#include <maya/MGlobal.h>
#include <maya/MStatus.h>
#include <maya/MString.h>
#include <maya/MDGContext.h>
#include <maya/MObject.h>

#include "Application.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ostream>

namespace {

// Picks the byte count from the code point's range; e.g. U+00E9 is below 0x800, so it becomes 0xC3
// 0xA9.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Wide text as UTF-16 in meaning: pairs join, lone surrogates and values beyond the range
// become U+FFFD.
std::string wideToUtf8(const wchar_t* text) {
    std::string out;
    for (const wchar_t* p = text; *p != 0; ++p) {
        char32_t c = static_cast<char32_t>(*p);
        // A high surrogate only joins when the next unit is a low surrogate; reading p[1] is fine
        // because a terminator ends the string at worst.
        if (c >= 0xD800 && c <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
            // E.g. 0xD83D followed by 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char32_t>(p[1]) - 0xDC00);
            ++p;
        } else if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
            c = 0xFFFD;
        }
        appendUtf8(out, c);
    }
    return out;
}

// Malformed sequences become U+FFFD, one per byte.
std::wstring utf8ToWide(const std::string& text) {
    std::wstring out;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        // The lead byte's top bits give the continuation count; 0x80 to 0xBF and 0xF8 and above
        // give -1 and so count as malformed.
        int extra = b < 0x80 ? 0 : (b >> 5) == 0x6 ? 1 : (b >> 4) == 0xE ? 2 : (b >> 3) == 0x1E ? 3 : -1;
        char32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
        // For a multi-byte lead this requires all continuation bytes to lie inside the string;
        // e.g. a 2-byte lead as the last byte fails because i + 1 equals the size.
        bool ok = extra >= 0 && i + extra < text.size() + (extra == 0 ? 1 : 0);
        for (int k = 1; ok && k <= extra; ++k) {
            const unsigned char n = static_cast<unsigned char>(text[i + k]);
            ok = (n & 0xC0) == 0x80;
            c = (c << 6) | (n & 0x3F);
        }
        if (!ok) {
            out += L'\xFFFD';
            // Only the bad lead byte is skipped, so decoding restarts at the next byte.
            ++i;
            continue;
        }
        out += static_cast<wchar_t>(c);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

} // namespace

// A null pointer gives an empty string.
MString::MString(const char* text) : utf8_(text ? text : "") {}
MString::MString(const wchar_t* text) : utf8_(text ? wideToUtf8(text) : std::string()) {}

const wchar_t* MString::asWChar() const {
    // The wide copy is rebuilt on every call, so a pointer from an earlier call refers to storage
    // that this call replaces.
    wide_ = utf8ToWide(utf8_);
    return wide_.c_str();
}

// Counts decoded units, so each malformed byte counts as one character.
unsigned int MString::numChars() const { return static_cast<unsigned int>(utf8ToWide(utf8_).size()); }

MString& MString::operator+=(const MString& other) {
    utf8_ += other.utf8_;
    return *this;
}
MString& MString::operator+=(const char* other) {
    utf8_ += other ? other : "";
    return *this;
}
MString& MString::operator+=(double value) {
    char buffer[32];
    // The 17-digit text is the fallback when no shorter precision reads back equal.
    std::snprintf(buffer, sizeof(buffer), "%.17g", value);
    // Shortest text that reads back to the same value.
    for (int precision = 1; precision <= 17; ++precision) {
        char shorter[32];
        std::snprintf(shorter, sizeof(shorter), "%.*g", precision, value);
        // E.g. 0.1 already round-trips at precision 1 and is appended as "0.1". NaN never compares
        // equal, so it ends at the fallback.
        if (std::strtod(shorter, nullptr) == value) {
            utf8_ += shorter;
            return *this;
        }
    }
    utf8_ += buffer;
    return *this;
}
MString& MString::operator+=(int value) {
    utf8_ += std::to_string(value);
    return *this;
}
MString MString::operator+(const MString& other) const {
    MString r(*this);
    r += other;
    return r;
}
MString MString::operator+(const char* other) const {
    MString r(*this);
    r += other;
    return r;
}

std::ostream& operator<<(std::ostream& out, const MString& text) { return out << text.str(); }

// ---------------------------------------------------------------- status

MString MStatus::errorString() const {
    // Any code not listed falls through to "(unknown status)".
    switch (code_) {
    case kSuccess: return "(kSuccess): No error";
    case kFailure: return "(kFailure): Unexpected Internal Failure";
    case kInsufficientMemory: return "(kInsufficientMemory): Insufficient Memory";
    case kInvalidParameter: return "(kInvalidParameter): Invalid Parameter";
    case kLicenseFailure: return "(kLicenseFailure): License Failure";
    case kUnknownParameter: return "(kUnknownParameter): Unknown Parameter";
    case kNotImplemented: return "(kNotImplemented): Not Implemented";
    case kNotFound: return "(kNotFound): Not Found";
    case kEndOfFile: return "(kEndOfFile): End of File";
    }
    return "(unknown status)";
}

void MStatus::perror(const MString& text) const {
    // The text alone is recorded so that tests can match it; the echo shows the status too.
    mayastandin::Application& a = mayastandin::app();
    // Stored in the order calls arrive, together with the status code.
    a.console.push_back({mayastandin::ConsoleKind::StatusError, text.str(), code_});
    if (a.echo) {
        std::fprintf(stderr, "%s: %s\n", text.asChar(), errorString().asChar());
    }
}

// ---------------------------------------------------------------- global

void MGlobal::displayInfo(const MString& text) { mayastandin::showLine(mayastandin::ConsoleKind::Info, text.str()); }
void MGlobal::displayWarning(const MString& text) {
    mayastandin::showLine(mayastandin::ConsoleKind::Warning, text.str());
}
void MGlobal::displayError(const MString& text) { mayastandin::showLine(mayastandin::ConsoleKind::Error, text.str()); }

// ---------------------------------------------------------------- arguments

unsigned int MArgList::length(MStatus* status) const {
    if (status) *status = MStatus::kSuccess;
    return static_cast<unsigned int>(words_.size());
}

MStatus MArgList::get(unsigned int index, MString& value) const {
    // Out of range leaves value untouched.
    if (index >= words_.size()) return MStatus::kInvalidParameter;
    value = words_[index];
    return MStatus::kSuccess;
}

MStatus MArgList::get(unsigned int index, int& value) const {
    if (index >= words_.size()) return MStatus::kInvalidParameter;
    const char* text = words_[index].asChar();
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    // Rejects empty text, trailing characters such as "12x", a range error, and values outside 32
    // bits where long is wider; strtol still accepts leading whitespace.
    if (end == text || *end != 0 || errno != 0 || v < INT32_MIN || v > INT32_MAX) {
        return MStatus::kInvalidParameter;
    }
    value = static_cast<int>(v);
    return MStatus::kSuccess;
}

MStatus MArgList::get(unsigned int index, double& value) const {
    if (index >= words_.size()) return MStatus::kInvalidParameter;
    const char* text = words_[index].asChar();
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    // Accepts the text only if strtod consumed all of it.
    if (end == text || *end != 0) return MStatus::kInvalidParameter;
    value = v;
    return MStatus::kSuccess;
}

MString MArgList::asString(unsigned int index, MStatus* status) const {
    MString v;
    // On failure v keeps its default, so the caller sees an empty string.
    const MStatus s = get(index, v);
    if (status) *status = s;
    return v;
}

int MArgList::asInt(unsigned int index, MStatus* status) const {
    int v = 0;
    // On failure 0 is returned, so callers that need to tell 0 from an error must pass status.
    const MStatus s = get(index, v);
    if (status) *status = s;
    return v;
}

// Returns the list so calls can be chained.
MArgList& MArgList::addArg(const MString& word) {
    words_.push_back(word);
    return *this;
}

// Shared default-constructed instances that code can compare against or pass by reference.
const MObject MObject::kNullObj;
const MDGContext MDGContext::fsNormal;
