// The parameters of the material's and the texture map's blocks: ids, internal names, types,
// defaults, ranges, controls and strings.
#pragma once

#include <maxsdk/paramblock2.h>

// The eight parameters both blocks share, in their order.
void addSharedParameters(ParamBlockDesc2& block);
// Body of the material descriptor's parameter hook: the shared ones, then the material's eight.
void addMaterialParameters(ParamBlockDesc2& block);
// Body of the texture descriptor's parameter hook: the shared ones, then `texture_id`.
void addTextureParameters(ParamBlockDesc2& block);

// True for the string ids that `color_space` may hold.
bool isListedColorSpace(int stringId);
