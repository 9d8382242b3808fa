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

// Reads a number of the block at t, narrowing `valid`, held to the range its definition gives it
// (NaN, outside every range, to the low end). A loaded scene fills the block with what it holds,
// which an older release, a script or damage may have put outside the range; only values the
// definition allows reach the record. False, changing nothing, without such a number.
BOOL readNumber(IParamBlock2& block, ParamID id, TimeValue t, int& value, Interval& valid);
BOOL readNumber(IParamBlock2& block, ParamID id, TimeValue t, float& value, Interval& valid);
