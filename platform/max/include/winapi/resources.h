// Resources of a module: string table, dialog templates and icons, held as C++ tables that the
// module registers when it is loaded and looked up by module handle and id.
#pragma once

#include <winapi/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace win {

struct DialogControl {
    int id = -1;  // -1: a control nobody addresses (labels)
    std::wstring className;  // "STATIC", "EDIT", "BUTTON", "COMBOBOX" or a custom control class
    std::wstring text;
    int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
    DWORD style = 0;
};

struct DialogTemplate {
    int cx = 0, cy = 0;  // dialog units
    DWORD style = 0;
    std::wstring font;
    int pointSize = 0;
    std::wstring caption;
    std::vector<DialogControl> controls;
};

// An icon image at its natural size; pixels are 0xAARRGGBB, rows from the top.
struct IconImage {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
    bool hasMask = true;  // transparent where alpha is 0
};

struct WINAPI_EXPORT ResourceTable {
    std::vector<std::pair<int, std::wstring>> strings;
    std::vector<std::pair<int, DialogTemplate>> dialogs;
    std::vector<std::pair<int, IconImage>> icons;

    const std::wstring* findString(int id) const;
    const DialogTemplate* findDialog(int id) const;
    const IconImage* findIcon(int id) const;
};

// A module's resources, made available the way a linker embeds them: one static object in the
// module names the function that builds its table; lookups find it by the module's handle.
class WINAPI_EXPORT ResourceRegistration {
public:
    using TableFunction = const ResourceTable& (*)();
    explicit ResourceRegistration(TableFunction table) noexcept;
    ~ResourceRegistration();
    ResourceRegistration(const ResourceRegistration&) = delete;
    ResourceRegistration& operator=(const ResourceRegistration&) = delete;
};

// The resources of a module, or null when it has none.
WINAPI_EXPORT const ResourceTable* moduleResources(HINSTANCE module);

// Dialog template of a module by id (the dialog functions use it).
WINAPI_EXPORT const DialogTemplate* findDialogTemplate(HINSTANCE module, int id);

} // namespace win

// Copies the string into the buffer (truncated, always terminated); the answer is the number of
// characters copied, 0 when the string does not exist.
WINAPI_EXPORT int LoadStringW(HINSTANCE module, UINT id, LPWSTR buffer, int bufferMax);
