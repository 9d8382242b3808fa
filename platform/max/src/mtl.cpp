/*
 * Base material and texture behaviour. The name and G-buffer id are saved as two chunks and loaded
 * by chunk id, with unknown chunks skipped. Preview queries return fixed defaults, and a texture's
 * scalar value is the average of its colour. A viewport image is made by sampling the texture
 * colour at each pixel centre into a 32-bit DIB.
 */
#include <maxsdk/ioapi.h>
#include <maxsdk/mtl.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

constexpr USHORT kChunkName = 0x0200;
constexpr USHORT kChunkGBufferId = 0x0210;

BYTE toByte(float v) { return static_cast<BYTE>(std::lround(std::min(1.0f, std::max(0.0f, v)) * 255.0f)); }

} // namespace

// Copies only the name, G-buffer id and flags; everything else in the target is left as it was.
MtlBase& MtlBase::operator=(const MtlBase& other) {
    name_ = other.name_;
    gbufId_ = other.gbufId_;
    flags_ = other.flags_;
    return *this;
}

void* MtlBase::GetInterface(ULONG id) {
    if (id == I_SUBMAP) return static_cast<ISubMap*>(this);
    return ReferenceTarget::GetInterface(id);
}

IOResult MtlBase::Save(ISave* save) {
    save->BeginChunk(kChunkName);
    const IOResult name = save->WriteWString(name_.data());
    // The chunk is closed even when the write failed, so opens and closes stay paired.
    save->EndChunk();
    if (name != IO_OK) return name;
    save->BeginChunk(kChunkGBufferId);
    const std::int32_t id = gbufId_;
    ULONG written = 0;
    const IOResult gbuf = save->Write(&id, sizeof(id), &written);
    save->EndChunk();
    return gbuf;
}

IOResult MtlBase::Load(ILoad* load) {
    IOResult open;
    while ((open = load->OpenChunk()) == IO_OK) {
        IOResult result = IO_OK;
        switch (load->CurChunkID()) {
        case kChunkName: {
            std::wstring text;
            result = load->ReadWString(text);
            if (result == IO_OK) name_ = MSTR(text);
            break;
        }
        case kChunkGBufferId: {
            std::int32_t id = 0;
            ULONG read = 0;
            result = load->Read(&id, sizeof(id), &read);
            if (result == IO_OK) gbufId_ = id;
            break;
        }
        default:
            break;
        }
        // Closing before the result check leaves the stream at the chunk end whatever was read,
        // and this is also how unknown ids are skipped.
        load->CloseChunk();
        if (result != IO_OK) return result;
    }
    // Only a clean end of chunks counts as success; anything else OpenChunk reports becomes
    // IO_ERROR.
    return open == IO_END ? IO_OK : IO_ERROR;
}

float Mtl::PreviewSelfIllumination(int, BOOL) { return 0.0f; }
BOOL Mtl::PreviewSelfIllumColorOn(int, BOOL) { return FALSE; }
Color Mtl::PreviewSelfIllumColor(int, BOOL) { return Color(0.0f, 0.0f, 0.0f); }
float Mtl::PreviewSubSurfaceAmount(int, BOOL) { return 0.0f; }
float Mtl::PreviewWireSize(int, BOOL) { return 1.0f; }

float Texmap::ValueAt(ShadeContext& sc) {
    const AColor c = ColorAt(sc);
    return (c.r + c.g + c.b) / 3.0f;
}

BITMAPINFO* Texmap::GetVPDisplayDIB(TimeValue t, TexHandleMaker& maker, Interval& valid, BOOL mono, int forceWidth,
                                    int forceHeight) {
    const int width = forceWidth > 0 ? forceWidth : maker.Size();
    const int height = forceHeight > 0 ? forceHeight : maker.Size();
    if (width <= 0 || height <= 0) return nullptr;
    const std::size_t pixelBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    // The header and pixels share one malloc block, so the caller releases it with free.
    auto* dib = static_cast<BITMAPINFO*>(std::malloc(sizeof(BITMAPINFOHEADER) + pixelBytes));
    if (dib == nullptr) return nullptr;
    dib->bmiHeader = BITMAPINFOHEADER();
    dib->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    dib->bmiHeader.biWidth = width;
    dib->bmiHeader.biHeight = height;
    dib->bmiHeader.biPlanes = 1;
    dib->bmiHeader.biBitCount = 32;
    dib->bmiHeader.biCompression = BI_RGB;
    dib->bmiHeader.biSizeImage = static_cast<DWORD>(pixelBytes);
    BYTE* pixels = reinterpret_cast<BYTE*>(dib) + sizeof(BITMAPINFOHEADER);
    BasicShadeContext sc;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Samples pixel centres: for width 4, x 0 maps to u 0.125 and x 3 to 0.875.
            const Point3 uvw((x + 0.5f) / static_cast<float>(width), (y + 0.5f) / static_cast<float>(height), 0.0f);
            sc.uvw[0] = uvw;
            sc.uvw[1] = uvw;
            AColor c = ColorAt(sc);
            if (mono) c.r = c.g = c.b = (c.r + c.g + c.b) / 3.0f;
            // Rows are stored in increasing y, which with a positive biHeight is bottom-up, so the
            // first stored row is the one with the smallest v.
            BYTE* out = pixels + 4 * (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x));
            // Bytes go blue, green, red, then alpha, which is always opaque.
            out[0] = toByte(c.b);
            out[1] = toByte(c.g);
            out[2] = toByte(c.r);
            out[3] = 255;
        }
    }
    valid &= ValidityAt(t);
    return dib;
}
