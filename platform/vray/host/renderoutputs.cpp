/*
 * Builds every output file name from the stem of the PNG path, and writes a render's element,
 * light-group and beauty images through one OutputFiles batch. paths() lists the names that
 * check() tests in advance. write() encodes each image into one reused byte buffer and adds it to
 * the batch. Any failed encode or add returns before commit() is reached. The beauty PNG is added
 * last, and only then is the batch committed.
 */
#include <vrayhost/renderoutputs.h>

#include <vrayhost/outputfiles.h>

namespace vrayhost {

namespace {

std::string stemOf(const std::string& png) {
    // Only a trailing, lowercase ".png" is cut, so "shot.png" gives "shot". "shot.PNG" and a bare
    // ".png" stay whole, and their extras become names like "shot.PNG.exr".
    return png.size() > 4 && png.compare(png.size() - 4, 4, ".png") == 0 ? png.substr(0, png.size() - 4) : png;
}

std::string elementPath(const std::string& stem, int alias) { return stem + ".element" + std::to_string(alias) + ".png"; }
std::string lightGroupPath(const std::string& stem, int light) { return stem + ".light" + std::to_string(light) + ".png"; }

} // namespace

std::vector<std::string> RenderOutputs::paths() const {
    const std::string stem = stemOf(png);
    std::vector<std::string> out{png};
    if (exr) out.push_back(stem + ".exr");
    for (int alias : elements) out.push_back(elementPath(stem, alias));
    for (int i = 0; i < lightGroups; ++i) out.push_back(lightGroupPath(stem, i));
    return out;
}

bool RenderOutputs::check(std::string& error) const {
    for (const std::string& path : paths())
        if (!OutputFiles::check(path, &error)) return false;
    return true;
}

bool RenderOutputs::write(const RenderResult& result, std::string& error) const {
    const std::string stem = stemOf(png);
    OutputFiles files;
    std::vector<unsigned char> bytes;
    auto addPng = [&](const Image& image, const std::string& path) {
        return encodePng(image, exposure, path, bytes, &error) && files.add(path, std::move(bytes), &error);
    };
    for (int alias : elements) {
        const auto image = result.elements.find(alias);
        // Aliases or groups missing from the result are skipped without error, so paths() can name
        // files that write() never adds.
        if (image != result.elements.end() && !addPng(image->second, elementPath(stem, alias))) return false;
    }
    for (int i = 0; i < lightGroups; ++i) {
        const auto image = result.lightGroups.find(i);
        if (image != result.lightGroups.end() && !addPng(image->second, lightGroupPath(stem, i))) return false;
    }
    if (exr && !(encodeExr(result.beauty, stem + ".exr", bytes, &error) && files.add(stem + ".exr", std::move(bytes), &error)))
        return false;
    return addPng(result.beauty, png) && files.commit(&error);
}

} // namespace vrayhost
