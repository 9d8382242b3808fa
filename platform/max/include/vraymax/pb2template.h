// The renderer module's generator of rollout templates: one row per parameter of a map (label,
// then the parameter's controls with their ids).
#pragma once

#include <maxsdk/paramblock2.h>
#include <maxsdk/types.h>
#include <winapi/resources.h>

class MAXSDK_EXPORT Pb2TemplateGenerator {
public:
    // A template of `width` dialog units for the parameters of map `mapId`; release it with
    // ReleaseDlgTemplate. Null without a block.
    win::DialogTemplate* GenerateTemplate(MapID mapId, IParamBlock2* block, const MCHAR* title, int width, int flags);
    void ReleaseDlgTemplate(win::DialogTemplate* dialog);
    static int LiveTemplates();
};
