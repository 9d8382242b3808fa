#pragma once

#include <maya/MFragmentManager.h>
#include <maya/MTextureManager.h>

namespace MHWRender {

class MRenderer {
public:
    // Null when the application runs without the viewport renderer.
    static MRenderer* theRenderer(bool initializeRenderer = true);
    MFragmentManager* getFragmentManager() const;
    MTextureManager* getTextureManager() const;
};

} // namespace MHWRender
