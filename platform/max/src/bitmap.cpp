/*
 * Each bitmap keeps one row-major vector of width times height colours and adjusts a process-wide
 * atomic count while it is alive, which LiveBitmaps reports. The manager creates only 32-bit
 * true-colour bitmaps of positive size, and resource strings are found in the module's registered
 * table.
 */
#include <maxsdk/bitmap.h>
#include <maxsdk/strings.h>
#include <winapi/resources.h>

#include <atomic>

namespace {

std::atomic<int> liveBitmaps{0};
BitmapManager manager;

} // namespace

BitmapManager* TheManager = &manager;

Bitmap::Bitmap(int type, int width, int height)
    : type_(type), width_(width), height_(height),
      pixels_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
    ++liveBitmaps;
}

Bitmap::~Bitmap() { --liveBitmaps; }

int Bitmap::PutPixels(int x, int y, int count, const BMM_Color_64* pixels) {
    // A call covers a span within one row only: with width 4 and x 2, a count of 2 is accepted,
    // while a count of 3 returns 0 and writes nothing.
    if (x < 0 || y < 0 || y >= height_ || count < 0 || x + count > width_ || pixels == nullptr) return 0;
    for (int i = 0; i < count; ++i) pixels_[static_cast<std::size_t>(y * width_ + x + i)] = pixels[i];
    return 1;
}

int Bitmap::GetPixels(int x, int y, int count, BMM_Color_64* pixels) const {
    if (x < 0 || y < 0 || y >= height_ || count < 0 || x + count > width_ || pixels == nullptr) return 0;
    for (int i = 0; i < count; ++i) pixels[i] = pixels_[static_cast<std::size_t>(y * width_ + x + i)];
    return 1;
}

Bitmap* BitmapManager::Create(BitmapInfo* info) {
    if (info == nullptr || info->Type() != BMM_TRUE_32 || info->Width() <= 0 || info->Height() <= 0) return nullptr;
    return new Bitmap(info->Type(), info->Width(), info->Height());
}

int BitmapManager::LiveBitmaps() { return liveBitmaps.load(); }

namespace MaxSDK {

MSTR GetResourceStringAsMSTR(HINSTANCE module, UINT id) {
    const win::ResourceTable* table = win::moduleResources(module);
    const std::wstring* text = table ? table->findString(static_cast<int>(id)) : nullptr;
    // Gives an empty string when the module has no table or the id is missing.
    return text ? MSTR(*text) : MSTR();
}

} // namespace MaxSDK
