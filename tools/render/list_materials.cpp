// orv-list-materials FILE: one line per material of an Orv file, "<index><TAB><display name>".
// Exit 1 with "error: <the decoding library's reason>" when the file cannot be read.
#include <OrvDecoding/OrvDecoding.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

using namespace orv::decoding::v1_9;

namespace {

std::wstring widen(const std::string& s) {
    std::wstring out;
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + size_t(n) > s.size()) {
            out += wchar_t(0xFFFD);
            ++i;
            continue;
        }
        std::uint32_t cp = n == 1 ? c : c & (0x7Fu >> n);
        for (int k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + size_t(k)]) & 0x3Fu);
        out += wchar_t(cp);
        i += size_t(n);
    }
    return out;
}

// Printable ASCII of a display name; anything else becomes '?' (names only label images).
std::string displayName(OrvMaterialHandle m) {
    const int bytes = orvGetMaterialDisplayName(m, nullptr, 0);
    if (bytes <= 0) return "";
    std::vector<wchar_t> buf(size_t(bytes) / sizeof(wchar_t) + 1, L'\0');
    if (orvGetMaterialDisplayName(m, buf.data(), bytes) <= 0) return "";
    std::string s;
    for (const wchar_t* p = buf.data(); *p; ++p) s += (*p >= 32 && *p < 127 && *p != '\t') ? char(*p) : '?';
    return s;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: orv-list-materials FILE\n");
        return 2;
    }
    OrvFileHandle file = orvOpenFileW(widen(argv[1]).c_str(), true, true);
    if (!file) {
        std::fprintf(stderr, "error: %s: %s\n", argv[1], orvGetLastErrorText());
        return 1;
    }
    const int count = orvGetNumberOfMaterials(file);
    if (count <= 0) {
        std::fprintf(stderr, "error: %s: the file holds no material\n", argv[1]);
        orvCloseFile(&file);
        return 1;
    }
    for (int i = 0; i < count; ++i) std::printf("%d\t%s\n", i, displayName(orvGetMaterial(file, i)).c_str());
    orvCloseFile(&file);
    return 0;
}
