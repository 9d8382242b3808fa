/*
 * Builds an in-memory dialog template for one parameter map from a block's description. Each
 * parameter with UI on that map gets a 16-unit row, with a label on the left and controls sized to
 * the given width. Templates are counted while alive, so every GenerateTemplate must be paired
 * with ReleaseDlgTemplate.
 */
#include <maxsdk/classdesc.h>
#include <maxsdk/paramblock2.h>
#include <maxsdk/shadecontext.h>
#include <vraymax/pb2template.h>
#include <winapi/window.h>

#include <algorithm>
#include <atomic>
#include <utility>
#include <vector>

namespace {

// Atomic so that templates made and released on different threads keep the count exact.
std::atomic<int> liveTemplates{0};

constexpr int kRowHeight = 16;
constexpr int kMargin = 4;
constexpr int kLabelX = 5;
constexpr int kLabelWidth = 95;
constexpr int kControlX = 100;

// Falls back to the internal name when the local name resource is missing or empty.
std::wstring label(const ParamDef& def, HINSTANCE module) {
    wchar_t buffer[256];
    const int n = LoadStringW(module, static_cast<UINT>(def.localName), buffer, 256);
    return n > 0 ? std::wstring(buffer, static_cast<std::size_t>(n)) : def.internalName;
}

} // namespace

win::DialogTemplate* Pb2TemplateGenerator::GenerateTemplate(MapID mapId, IParamBlock2* block, const MCHAR* title,
                                                            int width, int) {
    if (block == nullptr) return nullptr;
    ParamBlockDesc2* desc = block->GetDesc();
    HINSTANCE module = desc->cd ? desc->cd->HInstance() : nullptr;
    auto* dialog = new win::DialogTemplate;
    dialog->cx = width;
    dialog->style = WS_CHILD | WS_VISIBLE | DS_SETFONT;
    dialog->font = L"MS Sans Serif";
    dialog->pointSize = 8;
    dialog->caption = title ? title : L"";
    int y = kMargin;
    for (int i = 0; i < desc->Count(); ++i) {
        const ParamDef& def = desc->ParamAt(i);
        if (!def.hasUI || def.mapId != mapId) continue;
        dialog->controls.push_back({-1, L"STATIC", label(def, module), kLabelX, y, kLabelWidth, 10, SS_LEFT});
        // Controls get the width right of column 100, less a 5-unit margin, but never under 20:
        // width 217 leaves 112.
        const int room = std::max(20, width - kControlX - 5);
        switch (def.controlType) {
        case TYPE_SPINNER: {
            // Each component shares one slot between an edit and a spinner: with room 112 and
            // three components, each slot is 37, the edit is 27 wide, and the 7-wide spinner
            // starts 9 units before the slot's end.
            const int components = static_cast<int>(def.controlIds.size() / 2);
            const int slot = room / std::max(1, components);
            for (int c = 0; c < components; ++c) {
                const int x = kControlX + c * slot;
                dialog->controls.push_back({def.controlIds[2 * c], L"CustEdit", L"", x, y, slot - 10, 10, WS_TABSTOP});
                dialog->controls.push_back({def.controlIds[2 * c + 1], L"SpinnerControl", L"", x + slot - 9, y, 7, 10, 0});
            }
            break;
        }
        case TYPE_SINGLECHECKBOX:
            dialog->controls.push_back({def.controlIds[0], L"BUTTON", L"", kControlX, y, 10, 10, BS_AUTOCHECKBOX | WS_TABSTOP});
            break;
        case TYPE_INT_COMBOBOX:
            dialog->controls.push_back(
                {def.controlIds[0], L"COMBOBOX", L"", kControlX, y, room, 100, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP});
            break;
        case TYPE_FILEOPENBUTTON:
            dialog->controls.push_back({def.controlIds[0], L"CustButton", L"...", kControlX, y, room, 12, WS_TABSTOP});
            break;
        default:
            break;
        }
        // Each row advances even for control types with no case, which show only their label.
        y += kRowHeight;
    }
    // Height is the rows plus top and bottom margins: three rows give 4 + 48 + 4 = 56.
    dialog->cy = y + kMargin;
    ++liveTemplates;
    return dialog;
}

void Pb2TemplateGenerator::ReleaseDlgTemplate(win::DialogTemplate* dialog) {
    if (dialog == nullptr) return;
    delete dialog;
    --liveTemplates;
}

int Pb2TemplateGenerator::LiveTemplates() { return liveTemplates.load(); }
