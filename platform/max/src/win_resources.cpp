/*
 * Keeps a registry of resource tables announced by ResourceRegistration objects, and finds the
 * table for a module. A virtual module's own table is checked first; otherwise the first
 * registration whose object lies in that module's image is used. LoadStringW and dialog-template
 * lookup build on this. The file also holds the case-insensitive compare, file-name split and
 * UTF-8 encoder shared by the module and window code.
 */
#include "win_internal.h"

#include <winapi/resources.h>

#include <algorithm>
#include <cstdint>
#include <cwctype>
#include <mutex>
#include <vector>

namespace win {

namespace {

struct Registration {
    // Address of the registration object; the image it lies in identifies the owning module.
    const ResourceRegistration* self;
    ResourceRegistration::TableFunction table;
};

std::mutex& registryMutex() {
    static std::mutex mutex;
    return mutex;
}

std::vector<Registration>& registrations() {
    static std::vector<Registration> list;
    return list;
}

template <class T>
const T* findById(const std::vector<std::pair<int, T>>& entries, int id) {
    for (const auto& entry : entries) {
        if (entry.first == id) return &entry.second;
    }
    return nullptr;
}

} // namespace

const std::wstring* ResourceTable::findString(int id) const { return findById(strings, id); }
const DialogTemplate* ResourceTable::findDialog(int id) const { return findById(dialogs, id); }
const IconImage* ResourceTable::findIcon(int id) const { return findById(icons, id); }

// The constructor is noexcept, so any exception from locking or growing the list must be caught
// here, or the program would terminate.
ResourceRegistration::ResourceRegistration(TableFunction table) noexcept {
    try {
        std::lock_guard<std::mutex> lock(registryMutex());
        registrations().push_back({this, table});
    } catch (...) {
        // Out of memory while loading a module: it then has no resources, as a damaged image would.
    }
}

ResourceRegistration::~ResourceRegistration() {
    std::lock_guard<std::mutex> lock(registryMutex());
    auto& list = registrations();
    list.erase(std::remove_if(list.begin(), list.end(), [this](const Registration& r) { return r.self == this; }),
               list.end());
}

const ResourceTable* moduleResources(HINSTANCE module) {
    if (module == nullptr) return nullptr;
    if (const ResourceTable* table = detail::virtualModuleResources(module)) return table;
    ResourceRegistration::TableFunction found = nullptr;
    {
        std::lock_guard<std::mutex> lock(registryMutex());
        for (const Registration& r : registrations()) {
            // Asks the loader which image holds each registration object and compares that image's
            // base with the module.
            if (detail::moduleOfAddress(r.self) == module) {
                found = r.table;
                break;
            }
        }
    }
    // The table function is called after the lock is released.
    return found ? &found() : nullptr;
}

const DialogTemplate* findDialogTemplate(HINSTANCE module, int id) {
    const ResourceTable* table = moduleResources(module);
    return table ? table->findDialog(id) : nullptr;
}

namespace detail {

bool equalsIgnoreCase(const std::wstring& a, const std::wstring& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Compares each code unit after towupper, which follows the current C locale.
        if (std::towupper(a[i]) != std::towupper(b[i])) return false;
    }
    return true;
}

std::wstring fileNamePart(const std::wstring& path) {
    const std::size_t slash = path.find_last_of(L"/\\");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::string toUtf8(const std::wstring& text) {
    std::string out;
    for (wchar_t wc : text) {
        const auto c = static_cast<std::uint32_t>(wc);
        // Example: U+00E9 is below 0x800, so it becomes the two bytes C3 A9.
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
    return out;
}

} // namespace detail

} // namespace win

int LoadStringW(HINSTANCE module, UINT id, LPWSTR buffer, int bufferMax) {
    if (buffer == nullptr || bufferMax <= 0) return 0;
    buffer[0] = L'\0';
    const win::ResourceTable* table = win::moduleResources(module);
    const std::wstring* text = table ? table->findString(static_cast<int>(id)) : nullptr;
    if (text == nullptr) return 0;
    // Text is cut to leave room for the terminator. Example: a 10-character string with bufferMax
    // 4 copies 3 characters and returns 3.
    const int count = std::min(static_cast<int>(text->size()), bufferMax - 1);
    std::copy(text->begin(), text->begin() + count, buffer);
    buffer[count] = L'\0';
    return count;
}
