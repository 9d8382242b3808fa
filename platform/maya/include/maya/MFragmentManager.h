#pragma once

#include <maya/MString.h>

#include <map>
#include <string>

namespace MHWRender {

// Shade fragments known to the viewport renderer, by name.
class MFragmentManager {
public:
    bool hasFragment(const MString& name) const;
    // Parses the XML text; answers the fragment's name, or empty when the text is not a
    // fragment or a fragment of that name exists already.
    MString addShadeFragmentFromBuffer(const char* buffer, bool hidden);

    // The renderer's side.
    const std::string* fragmentText(const std::string& name) const;
    void clear() { fragments_.clear(); }

private:
    std::map<std::string, std::string> fragments_;
};

} // namespace MHWRender
