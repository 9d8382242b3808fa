// orv-check-images FILE...: checks finished renders. A PNG fails when it is black; an OpenEXR
// file when it holds a NaN or infinite value or is black. Exit 1 when any file fails.
#include <vrayhost/image.h>

#include <cstdio>
#include <string>

namespace {

bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: orv-check-images FILE.png|FILE.exr...\n");
        return 2;
    }
    int failures = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string path = argv[i];
        std::string error;
        vrayhost::ImageCheck check;
        if (endsWith(path, ".exr")) {
            vrayhost::Image img;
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
        if (check.black) std::fprintf(stderr, "error: %s: black frame\n", path.c_str());
        if (check.nonFinite || check.black) ++failures;
    }
    if (failures) {
        std::fprintf(stderr, "orv-check-images: %d of %d images failed\n", failures, argc - 1);
        return 1;
    }
    std::printf("orv-check-images: %d images, no NaN, no black frame\n", argc - 1);
    return 0;
}
