// orv-check-images [--allow-black] FILE...: checks finished renders. A PNG fails when it is
// black; an OpenEXR file when it holds a NaN or infinite value or is black. --allow-black lets
// black frames pass. Exit 1 when any file fails.
#include <vrayhost/image.h>

#include <cstdio>
#include <string>

namespace {

// True when `s` ends with `tail`; the size test comes first so that `s.size() - tail.size()`
// cannot wrap around, and an empty `tail` always matches.
bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace

int main(int argc, char** argv) {
    // The flag is recognised only as the very first argument; anywhere else it is treated as a
    // file path.
    const bool allowBlack = argc > 1 && std::string(argv[1]) == "--allow-black";
    const int first = allowBlack ? 2 : 1;
    if (argc <= first) {
        std::fprintf(stderr, "usage: orv-check-images [--allow-black] FILE.png|FILE.exr...\n");
        return 2;
    }
    int failures = 0;
    for (int i = first; i < argc; ++i) {
        const std::string path = argv[i];
        std::string error;
        vrayhost::ImageCheck check;
        // The extension match is case-sensitive, so any name not ending exactly in ".exr"
        // (including ".EXR") is read as a PNG.
        if (endsWith(path, ".exr")) {
            vrayhost::Image img;
            // An unreadable file counts as one failure and the loop moves on, so every remaining
            // file is still checked and reported.
            if (!vrayhost::readExr(path, img, &error)) {
                std::fprintf(stderr, "error: %s\n", error.c_str());
                ++failures;
                continue;
            }
            check = vrayhost::checkImage(img);
        } else {
            vrayhost::Rgb8Image img;
            if (!vrayhost::readPng8(path, img, &error)) {
                std::fprintf(stderr, "error: %s\n", error.c_str());
                ++failures;
                continue;
            }
            check = vrayhost::checkImage(img);
        }
        if (check.nonFinite) std::fprintf(stderr, "error: %s: %zu NaN or infinite values\n", path.c_str(), check.nonFinite);
        // Clearing `black` before it is reported drops both the message and the failure, while
        // non-finite values still fail the file.
        if (allowBlack) check.black = false;
        if (check.black) std::fprintf(stderr, "error: %s: black frame\n", path.c_str());
        if (check.nonFinite || check.black) ++failures;
    }
    if (failures) {
        // `argc - first` is the number of file arguments; exit 1 here stays distinct from the
        // usage exit code 2.
        std::fprintf(stderr, "orv-check-images: %d of %d images failed\n", failures, argc - first);
        return 1;
    }
    std::printf("orv-check-images: %d images, no NaN%s\n", argc - first, allowBlack ? "" : ", no black frame");
    return 0;
}
