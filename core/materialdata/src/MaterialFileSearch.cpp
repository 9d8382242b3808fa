#include "materialdata/MaterialFileSearch.h"

#include "materialdata/TextConversion.h"

#include <boost/filesystem/operations.hpp>
#include <boost/filesystem/path.hpp>

#include <cstdlib>
#include <stdexcept>

namespace {

constexpr wchar_t kSeparator = L'/';
constexpr wchar_t kSearchPathSeparator = L';';

// Paths reach the filesystem library as UTF-8 that we convert ourselves, so that nothing
// depends on the process locale. Text that cannot be converted names no file, and neither does
// a path whose status cannot be read (a symlink loop, a name too long, a directory we may not
// search): one such candidate must not end the search for the others.
bool isRegularFile(const std::wstring& path) {
    if (path.empty()) {
        return false;
    }
    std::string utf8;
    try {
        utf8 = toUtf8(path);
    } catch (const std::range_error&) {
        return false;
    }
    boost::system::error_code statusError;
    return boost::filesystem::is_regular_file(boost::filesystem::path(utf8), statusError);
}

// The last component of a path, as the filesystem library's filename() reads it here.
std::wstring lastComponent(const std::wstring& name) {
    const std::size_t slash = name.find_last_of(kSeparator);
    return slash == std::wstring::npos ? name : name.substr(slash + 1);
}

// directory / file with one separator between them, as the library's path append does.
std::wstring appendPath(const std::wstring& directory, const std::wstring& file) {
    if (directory.empty() || directory.back() == kSeparator) {
        return directory + file;
    }
    return directory + kSeparator + file;
}

// UTF-8 to wide text; malformed bytes become U+FFFD.
std::wstring fromUtf8(const std::string& text) {
    std::wstring out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        char32_t code = 0;
        if (lead < 0x80) {
            length = 1;
            code = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            code = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            code = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            code = lead & 0x07;
        }
        bool valid = length > 0 && i + length <= text.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            valid = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3F);
        }
        static const char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        valid = valid && code >= kSmallest[length] && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
        if (!valid) {
            out += L'\xFFFD';
            ++i;
            continue;
        }
        out += static_cast<wchar_t>(code);
        i += length;
    }
    return out;
}

} // namespace

std::string nonRegularFileKind(const std::wstring& name) {
    namespace fs = boost::filesystem;
    if (name.empty()) {
        return std::string();
    }
    std::string utf8;
    try {
        utf8 = toUtf8(name);
    } catch (const std::range_error&) {
        return std::string();
    }
    boost::system::error_code statusError;
    switch (fs::status(fs::path(utf8), statusError).type()) {
    case fs::directory_file: return "a directory";
    case fs::fifo_file: return "a FIFO";
    case fs::character_file: return "a character device";
    case fs::block_file: return "a block device";
    case fs::socket_file: return "a socket";
    default: return std::string();
    }
}

std::wstring getEnvironmentVariable(const std::wstring& name) {
    std::string narrowName;
    try {
        narrowName = toUtf8(name);
    } catch (const std::range_error&) {
        return std::wstring();
    }
    const char* value = std::getenv(narrowName.c_str());
    return value == nullptr ? std::wstring() : fromUtf8(value);
}

std::wstring findMaterialFile(const std::wstring& name, const std::wstring& environmentVariable) {
    if (isRegularFile(name)) {
        return name;
    }
    const std::wstring searchPath = getEnvironmentVariable(environmentVariable);
    if (searchPath.empty()) {
        return std::wstring();
    }
    const std::wstring file = lastComponent(name);
    if (file.empty()) {
        return std::wstring();
    }
    std::size_t start = 0;
    while (start <= searchPath.size()) {
        std::size_t end = searchPath.find(kSearchPathSeparator, start);
        if (end == std::wstring::npos) {
            end = searchPath.size();
        }
        const std::wstring directory = searchPath.substr(start, end - start);
        if (!directory.empty()) {
            const std::wstring candidate = appendPath(directory, file);
            if (isRegularFile(candidate)) {
                return candidate;
            }
        }
        start = end + 1;
    }
    return std::wstring();
}
