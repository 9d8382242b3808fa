// The images one render writes: the PNG and, beside it under its name without ".png", the
// OpenEXR file (NAME.exr), the render elements (NAME.element<ALIAS>.png) and the light-group
// images (NAME.light<i>.png). Checked before the render, put in place together after it.
#pragma once

#include <vrayhost/renderhost.h>

#include <set>
#include <string>
#include <vector>

namespace vrayhost {

struct RenderOutputs {
    std::string png;
    float exposure = 0.0f;     // stops, applied to the PNG files only
    bool exr = false;
    std::set<int> elements;    // aliases
    int lightGroups = 0;       // light-group images (lightGroupCount of the render)

    // Every path, the PNG first.
    std::vector<std::string> paths() const;
    // Before the render: every path can be written (OutputFiles::check). False with the first
    // path that cannot and the system's reason.
    bool check(std::string& error) const;
    // After it: every image of `result` that these outputs name, each under a temporary name,
    // then renamed into place together, the PNG last. On failure no file is replaced and no
    // temporary stays.
    bool write(const RenderResult& result, std::string& error) const;
};

} // namespace vrayhost
