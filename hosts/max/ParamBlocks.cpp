/*
 * Defines the parameters of both blocks and reads their numbers back held to range.
 * addSharedParameters adds the common ones, and addMaterialParameters and addTextureParameters
 * extend it; the class descriptors' AddParameters call them, so the rollout map ids used here must
 * be among those each descriptor declares, with kDisplacementMap declared only for the material.
 * readNumber clamps each read into its definition's range through one template that serves both
 * ints and floats.
 */
#include "ParamBlocks.h"

#include "MaxOrvIds.h"
#include "MaxOrvResources.h"

#include <maxsdk/assets.h>
#include <maxsdk/geom.h>

namespace {

// G-buffer ids the renderer's material-ID channel takes; -1 keeps the host's.
constexpr int kMaxGBufferId = 0x20000;
// Upper end of both unit sizes and of the displacement factor.
constexpr double kMaxSize = 1000.0;

template <class Number>
BOOL readNumberInRange(IParamBlock2& block, ParamID id, TimeValue t, Number& value, Interval& valid) {
    // Works on a copy so that value is assigned only after a successful read and clamp.
    Number read = value;
    if (!block.GetValue(id, t, read, valid)) return FALSE;
    const ParamDef* def = block.GetDesc()->GetParamDef(id);
    // Parameters without p_range, such as material_index, representation_index and texture_id,
    // pass through unclamped. Example: reflect_subdivs stored as 0 comes back as 1, stored as 250
    // comes back as 100, and a texrotation of 400 comes back as 360.
    if (def != nullptr && def->hasRange) {
        const Number low = static_cast<Number>(def->rangeLow), high = static_cast<Number>(def->rangeHigh);
        // Asked as "not at least the low end", so that NaN goes there too.
        if (!(read >= low)) {
            read = low;
        } else if (read > high) {
            read = high;
        }
    }
    value = read;
    return TRUE;
}

} // namespace

BOOL readNumber(IParamBlock2& block, ParamID id, TimeValue t, int& value, Interval& valid) {
    return readNumberInRange(block, id, t, value, valid);
}

BOOL readNumber(IParamBlock2& block, ParamID id, TimeValue t, float& value, Interval& valid) {
    return readNumberInRange(block, id, t, value, valid);
}

// color_space holds the chosen item's string id, so a listed value lies between
// IDS_COLOR_SPACE_FIRST and IDS_COLOR_SPACE_LAST, both ends included.
bool isListedColorSpace(int stringId) { return stringId >= IDS_COLOR_SPACE_FIRST && stringId <= IDS_COLOR_SPACE_LAST; }

void addSharedParameters(ParamBlockDesc2& b) {
    // The path is set through the open-file button of the file rollout, where the edit is
    // read-only. The button's dialog is filtered by the IDS_FILE_TYPES list, and the path is
    // registered as a bitmap asset for the application's asset tracking.
    b.AddParam(kFileName, L"filename", TYPE_FILENAME, 0, IDS_FILENAME,
               p_default, L"",
               p_ui, kFileMap, TYPE_FILEOPENBUTTON, IDC_ORV_FILE_BUTTON,
               p_file_types, IDS_FILE_TYPES,
               p_tooltip, IDS_FILENAME_TIP,
               p_assetTypeID, MaxSDK::AssetManagement::kBitmapAsset,
               p_end);
    // material_index and representation_index have no p_ui, so no control of the generated
    // rollouts binds to them.
    b.AddParam(kMaterialIndex, L"material_index", TYPE_INT, 0, IDS_MATERIAL_INDEX,
               p_default, 0,
               p_end);
    b.AddParam(kRepresentationIndex, L"representation_index", TYPE_INT, 0, IDS_REPRESENTATION_INDEX,
               p_default, -1,
               p_end);
    // The range runs from kMinUnitSize to kMaxSize, and readNumber holds loaded values to it as
    // well.
    b.AddParam(kTexUnitSize, L"texunitsize", TYPE_FLOAT, P_ANIMATABLE, IDS_TEXUNITSIZE,
               p_default, 1.0,
               p_range, double(kMinUnitSize), kMaxSize,
               p_tooltip, IDS_TEXUNITSIZE_TIP,
               p_ui, kUVMap, TYPE_SPINNER, EDITTYPE_FLOAT, IDC_ORV_TEXUNITSIZE_EDIT, IDC_ORV_TEXUNITSIZE_SPIN, SPIN_AUTOSCALE,
               p_end);
    b.AddParam(kFlip, L"flip", TYPE_BOOL, 0, IDS_FLIP,
               p_default, FALSE,
               p_ui, kUVMap, TYPE_SINGLECHECKBOX, IDC_ORV_FLIP,
               p_end);
    b.AddParam(kTexRotation, L"texrotation", TYPE_FLOAT, P_ANIMATABLE, IDS_TEXROTATION,
               p_default, 0.0,
               p_range, 0.0, 360.0,
               p_tooltip, IDS_TEXROTATION_TIP,
               p_ui, kUVMap, TYPE_SPINNER, EDITTYPE_FLOAT, IDC_ORV_TEXROTATION_EDIT, IDC_ORV_TEXROTATION_SPIN, SPIN_AUTOSCALE,
               p_end);
    // One edit and spinner pair per axis, X, Y and Z in that order, with no range.
    b.AddParam(kTexOffset, L"texoffset", TYPE_POINT3, P_ANIMATABLE, IDS_TEXOFFSET,
               p_default, Point3(0.0f, 0.0f, 0.0f),
               p_tooltip, IDS_TEXOFFSET_TIP,
               p_ui, kUVMap, TYPE_SPINNER, EDITTYPE_FLOAT,
               IDC_ORV_TEXOFFSET_X_EDIT, IDC_ORV_TEXOFFSET_X_SPIN,
               IDC_ORV_TEXOFFSET_Y_EDIT, IDC_ORV_TEXOFFSET_Y_SPIN,
               IDC_ORV_TEXOFFSET_Z_EDIT, IDC_ORV_TEXOFFSET_Z_SPIN, SPIN_AUTOSCALE,
               p_end);
    b.AddParam(kCacheDecoder, L"CacheDecoder", TYPE_BOOL, 0, IDS_CACHE_DECODER,
               p_default, FALSE,
               p_tooltip, IDS_CACHE_DECODER_TIP,
               p_ui, kAdvancedMap, TYPE_SINGLECHECKBOX, IDC_ORV_CACHE_DECODER,
               p_end);
}

void addMaterialParameters(ParamBlockDesc2& b) {
    addSharedParameters(b);
    // The displacement parameters sit on kDisplacementMap, a rollout that only the material's
    // block descriptor declares; the texture block has neither the rollout nor these parameters.
    b.AddParam(kDisplacement, L"displacement", TYPE_BOOL, 0, IDS_DISPLACEMENT,
               p_default, FALSE,
               p_tooltip, IDS_DISPLACEMENT_TIP,
               p_ui, kDisplacementMap, TYPE_SINGLECHECKBOX, IDC_ORV_DISPLACEMENT,
               p_end);
    b.AddParam(kDisplacementScaleBy, L"displacement_scale_by", TYPE_BOOL, 0, IDS_DISPLACEMENT_SCALE_BY,
               p_default, TRUE,
               p_tooltip, IDS_DISPLACEMENT_SCALE_BY_TIP,
               p_ui, kDisplacementMap, TYPE_SINGLECHECKBOX, IDC_ORV_DISPLACEMENT_SCALE_BY,
               p_end);
    b.AddParam(kDisplacementScaleFactor, L"displacement_scale_factor", TYPE_FLOAT, P_ANIMATABLE, IDS_DISPLACEMENT_FACTOR,
               p_default, 1.0,
               p_range, 0.0, kMaxSize,
               p_tooltip, IDS_DISPLACEMENT_FACTOR_TIP,
               p_ui, kDisplacementMap, TYPE_SPINNER, EDITTYPE_FLOAT, IDC_ORV_DISPLACEMENT_FACTOR_EDIT,
               IDC_ORV_DISPLACEMENT_FACTOR_SPIN, SPIN_AUTOSCALE,
               p_end);
    b.AddParam(kWorldUnitSize, L"worldunitsize", TYPE_FLOAT, P_ANIMATABLE, IDS_WORLDUNITSIZE,
               p_default, 1.0,
               p_range, double(kMinUnitSize), kMaxSize,
               p_ui, kAdvancedMap, TYPE_SPINNER, EDITTYPE_FLOAT, IDC_ORV_WORLDUNITSIZE_EDIT, IDC_ORV_WORLDUNITSIZE_SPIN,
               SPIN_AUTOSCALE,
               p_end);
    b.AddParam(kReflectSubdivs, L"reflect_subdivs", TYPE_INT, 0, IDS_REFLECT_SUBDIVS,
               p_default, 2,
               p_range, 1, 100,
               p_tooltip, IDS_REFLECT_SUBDIVS_TIP,
               p_ui, kAdvancedMap, TYPE_SPINNER, EDITTYPE_INT, IDC_ORV_REFLECT_SUBDIVS_EDIT, IDC_ORV_REFLECT_SUBDIVS_SPIN,
               SPIN_AUTOSCALE,
               p_end);
    b.AddParam(kGBufferId, L"GBufferID", TYPE_INT, 0, IDS_GBUFFER,
               p_default, -1,
               p_range, -1, kMaxGBufferId,
               p_tooltip, IDS_GBUFFER_TIP,
               p_ui, kAdvancedMap, TYPE_SPINNER, EDITTYPE_INT, IDC_ORV_GBUFFER_EDIT, IDC_ORV_GBUFFER_SPIN, SPIN_AUTOSCALE,
               p_end);
    b.AddParam(kDeactivateAlpha, L"DeactivateAlpha", TYPE_BOOL, 0, IDS_DEACTIVATE_ALPHA,
               p_default, FALSE,
               p_tooltip, IDS_DEACTIVATE_ALPHA_TIP,
               p_ui, kAdvancedMap, TYPE_SINGLECHECKBOX, IDC_ORV_DEACTIVATE_ALPHA,
               p_end);
    // The combo box shows kColorSpaceCount labels taken from string ids 33 to 38, and p_items
    // stores those same ids as the items' values. The int held is therefore a string id, which
    // isListedColorSpace checks; the default is IDS_COLOR_SPACE_FIRST.
    b.AddParam(kColorSpace, L"color_space", TYPE_INT, 0, IDS_COLOR_SPACE,
               p_default, int(IDS_COLOR_SPACE_FIRST),
               p_tooltip, IDS_COLOR_SPACE_TIP,
               p_ui, kAdvancedMap, TYPE_INT_COMBOBOX, IDC_ORV_COLOR_SPACE, kColorSpaceCount, 33, 34, 35, 36, 37, 38,
               p_items, 33, 34, 35, 36, 37, 38,
               p_end);
}

void addTextureParameters(ParamBlockDesc2& b) {
    addSharedParameters(b);
    // texture_id has no control; MaxOrvTexture::readParamBlock reads it into textureId.
    b.AddParam(kTextureId, L"texture_id", TYPE_INT, 0, IDS_TEXTURE_ID,
               p_default, 0,
               p_end);
}
