// orv-contact-sheet OUT.png [--columns N] [--tile PIXELS] IMAGE.png LABEL [IMAGE.png LABEL]...
// Tiles PNG images, each scaled into a square tile with its label underneath, into one PNG.
#include <vrayhost/image.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A 5x7 glyph advanced by 6 leaves one blank column between characters; each tile gets a 14-pixel
// label strip beneath it, and `kGap` pixels separate tiles from each other and from the sheet
// border.
constexpr int kGlyphWidth = 5, kGlyphHeight = 7, kAdvance = 6, kLabelHeight = 14, kGap = 4;
constexpr unsigned char kBackground = 32, kInk = 225;

struct Glyph {
    char c;
    unsigned char rows[kGlyphHeight];   // five bits per row, the leftmost pixel highest
};

const Glyph kFont[] = {
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}}, {'D', {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}}, {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}}, {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}}, {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}}, {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}}, {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}}, {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}}, {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}}, {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04}}, {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
    {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}}, {'_', {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1F}},
    {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}}, {',', {0x00, 0x00, 0x00, 0x00, 0x0C, 0x04, 0x08}},
    {'(', {0x02, 0x04, 0x08, 0x08, 0x08, 0x04, 0x02}},
    {')', {0x08, 0x04, 0x02, 0x02, 0x02, 0x04, 0x08}}, {'/', {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x00}},
    {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}}, {'#', {0x0A, 0x0A, 0x1F, 0x0A, 0x1F, 0x0A, 0x0A}},
    {' ', {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}}, {'?', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x00, 0x04}},
};

// Lookup ignores case through `toupper`; the cast to unsigned char keeps negative `char` values
// out of `toupper`.
const Glyph& glyphFor(char c) {
    const char up = char(std::toupper(static_cast<unsigned char>(c)));
    for (const Glyph& g : kFont)
        if (g.c == up) return g;
    // Any character not in the table falls back to the last entry, so the '?' glyph must stay at
    // the end of `kFont`.
    return kFont[sizeof kFont / sizeof kFont[0] - 1];   // '?'
}

void drawLabel(vrayhost::Rgb8Image& sheet, int x0, int y0, int width, const std::string& text) {
    // `fits` is how many glyphs fit in `width`; a 192-pixel tile holds 192 / 6 = 32.
    const size_t fits = size_t(std::max(0, width / kAdvance));
    // A label that is too long keeps its first `fits - 1` characters plus "_" as a cut mark, so a
    // 40-character label on a 192 tile shows 31 characters and "_"; an empty label draws nothing.
    const std::string shown = text.size() <= fits ? text : text.substr(0, fits > 0 ? fits - 1 : 0) + "_";
    for (size_t i = 0; i < shown.size(); ++i) {
        const Glyph& g = glyphFor(shown[i]);
        for (int row = 0; row < kGlyphHeight; ++row)
            for (int col = 0; col < kGlyphWidth; ++col) {
                // Mask 0x10 selects column 0, so the leftmost pixel of each row is the highest of
                // the five bits.
                if (!(g.rows[row] & (0x10 >> col))) continue;
                const int x = x0 + int(i) * kAdvance + col, y = y0 + row;
                // Each pixel is clipped on its own, so text running past the sheet edge is cut
                // rather than written out of bounds.
                if (x < 0 || y < 0 || x >= sheet.width || y >= sheet.height) continue;
                // Pixels are stored row-major with three bytes each (R, G, B).
                unsigned char* p = &sheet.bytes[(size_t(y) * size_t(sheet.width) + size_t(x)) * 3];
                p[0] = p[1] = p[2] = kInk;
            }
    }
}

// Scales `src` to fit a tile x tile square (box filter, aspect kept, centred).
void drawTile(vrayhost::Rgb8Image& sheet, int x0, int y0, int tile, const vrayhost::Rgb8Image& src) {
    // The scale comes from the longer side: a 1920x1080 image in a 192 tile gives 0.1, so w = 192
    // and h = 108, and `oy` adds (192 - 108) / 2 = 42 to centre it vertically.
    const double scale = double(tile) / double(std::max(src.width, src.height));
    const int w = std::max(1, int(src.width * scale)), h = std::max(1, int(src.height * scale));
    const int ox = x0 + (tile - w) / 2, oy = y0 + (tile - h) / 2;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Each output pixel averages the source block it covers; at scale 0.1, x = 5 reads
            // source columns 50 to 59.
            const int sx0 = int(x / scale), sy0 = int(y / scale);
            // Clamping to the source width keeps the block in bounds, and the `max` keeps at least
            // one source pixel when scale exceeds 1, which makes upscaling nearest-neighbour.
            const int sx1 = std::min(src.width, std::max(sx0 + 1, int((x + 1) / scale)));
            const int sy1 = std::min(src.height, std::max(sy0 + 1, int((y + 1) / scale)));
            unsigned sum[3] = {0, 0, 0};
            for (int sy = sy0; sy < sy1; ++sy)
                for (int sx = sx0; sx < sx1; ++sx)
                    for (int c = 0; c < 3; ++c) sum[c] += src.bytes[(size_t(sy) * size_t(src.width) + size_t(sx)) * 3 + size_t(c)];
            const unsigned n = unsigned((sx1 - sx0) * (sy1 - sy0));
            unsigned char* p = &sheet.bytes[(size_t(oy + y) * size_t(sheet.width) + size_t(ox + x)) * 3];
            // Adding `n / 2` before dividing rounds the average to the nearest value instead of
            // truncating it.
            for (int c = 0; c < 3; ++c) p[c] = (unsigned char)((sum[c] + n / 2) / n);
        }
}

int usage() {
    std::fprintf(stderr, "usage: orv-contact-sheet OUT.png [--columns N] [--tile PIXELS] IMAGE.png LABEL [IMAGE.png LABEL]...\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    const std::string out = argv[1];
    int columns = 4, tile = 192;
    std::vector<std::pair<std::string, std::string>> items;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        // An option is recognised only where an image path would start and only when a value
        // follows; in a label position "--tile" is taken as label text.
        if ((a == "--columns" || a == "--tile") && i + 1 < argc) {
            const long v = std::strtol(argv[++i], nullptr, 10);
            // `strtol` returns 0 for non-numeric text, so that case fails the 1 to 4096 range
            // check as well.
            if (v < 1 || v > 4096) return usage();
            (a == "--columns" ? columns : tile) = int(v);
        } else if (i + 1 < argc) {
            items.emplace_back(a, argv[++i]);
        } else {
            return usage();
        }
    }
    if (items.empty()) return usage();
    // Rows round up, so 10 items in 4 columns need 3 rows; `cols` narrows the sheet when there are
    // fewer items than columns.
    const int rows = (int(items.size()) + columns - 1) / columns;
    const int cols = std::min(columns, int(items.size()));
    vrayhost::Rgb8Image sheet;
    // With 4 columns of 192 pixels the width is 4 + 4 * 196 = 788, and 3 rows give a height of 4 +
    // 3 * 210 = 634.
    sheet.width = kGap + cols * (tile + kGap);
    sheet.height = kGap + rows * (tile + kLabelHeight + kGap);
    sheet.bytes.assign(size_t(sheet.width) * size_t(sheet.height) * 3, kBackground);
    for (size_t i = 0; i < items.size(); ++i) {
        vrayhost::Rgb8Image src;
        std::string error;
        // Any image that cannot be read aborts the run before the sheet is written.
        if (!vrayhost::readPng8(items[i].first, src, &error)) {
            std::fprintf(stderr, "error: %s\n", error.c_str());
            return 1;
        }
        // Using `columns` here instead of `cols` gives the same positions, since the two differ
        // only when all items fit in one row.
        const int x0 = kGap + int(i % size_t(columns)) * (tile + kGap);
        const int y0 = kGap + int(i / size_t(columns)) * (tile + kLabelHeight + kGap);
        drawTile(sheet, x0, y0, tile, src);
        // The label starts one pixel in from the tile edge and is centred vertically in its strip:
        // (14 - 7) / 2 = 3 pixels below the tile.
        drawLabel(sheet, x0 + 1, y0 + tile + (kLabelHeight - kGlyphHeight) / 2, tile, items[i].second);
    }
    std::string error;
    if (!vrayhost::writePng8(sheet, out, &error)) {
        std::fprintf(stderr, "error: %s\n", error.c_str());
        return 1;
    }
    std::printf("wrote %s (%d images, %dx%d)\n", out.c_str(), int(items.size()), sheet.width, sheet.height);
    return 0;
}
