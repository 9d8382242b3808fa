// Bitmaps of the application, made through its bitmap manager.
#pragma once

#include <maxsdk/types.h>

#include <vector>

constexpr int BMM_TRUE_32 = 6;
constexpr DWORD MAP_HAS_ALPHA = 0x0002;

struct BMM_Color_64 {
    WORD r = 0, g = 0, b = 0, a = 0;
};

class MAXSDK_EXPORT BitmapInfo {
public:
    void SetType(int type) { type_ = type; }
    void SetWidth(int width) { width_ = width; }
    void SetHeight(int height) { height_ = height; }
    int Type() const { return type_; }
    int Width() const { return width_; }
    int Height() const { return height_; }

private:
    int type_ = 0;
    int width_ = 0, height_ = 0;
};

class MAXSDK_EXPORT Bitmap {
public:
    Bitmap(int type, int width, int height);
    ~Bitmap();
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;

    int Type() const { return type_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    DWORD Flags() const { return flags_; }
    void SetFlag(DWORD flag) { flags_ |= flag; }
    // Writes `count` pixels of line y from x on; the answer is 1, or 0 outside the bitmap.
    int PutPixels(int x, int y, int count, const BMM_Color_64* pixels);
    int GetPixels(int x, int y, int count, BMM_Color_64* pixels) const;
    void DeleteThis() { delete this; }

private:
    int type_, width_, height_;
    DWORD flags_ = 0;
    std::vector<BMM_Color_64> pixels_;
};

class MAXSDK_EXPORT BitmapManager {
public:
    // A new bitmap of the info's type and size, or null for an unknown type or an empty size.
    Bitmap* Create(BitmapInfo* info);
    static int LiveBitmaps();
};

MAXSDK_EXPORT extern BitmapManager* TheManager;
