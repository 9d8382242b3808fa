/*
 * Class descriptions hold lists of interface descriptions and parameter block descriptions, which
 * add themselves when they are constructed. For an owner, the auto-construct blocks among them are
 * created as references in the slot given by their refNo, and later they are reset through those
 * references. UI invalidations are both recorded and forwarded to the maps that show the block.
 */
#include "maxsdk_internal.h"

#include <maxsdk/classdesc.h>
#include <maxsdk/iface.h>
#include <maxsdk/paramblock2.h>
#include <maxsdk/reference.h>

#include <cstdarg>

ClassDesc::~ClassDesc() = default;

BaseInterface* ClassDesc::GetInterface(Interface_ID id) {
    for (FPInterfaceDesc* i : interfaces_) {
        // The first registered interface with a matching id wins.
        if (i->GetID() == id) return i;
    }
    return nullptr;
}

void ClassDesc::AddInterface(FPInterfaceDesc* description) {
    if (description) interfaces_.push_back(description);
}

void ClassDesc2::AddParamBlockDesc(ParamBlockDesc2* block) {
    if (block) blocks_.push_back(block);
}

ParamBlockDesc2* ClassDesc2::GetParamBlockDesc(int index) const {
    return index >= 0 && index < NumParamBlockDescs() ? blocks_[static_cast<std::size_t>(index)] : nullptr;
}

ParamBlockDesc2* ClassDesc2::GetParamBlockDescByID(BlockID id) const {
    for (ParamBlockDesc2* b : blocks_) {
        if (b->ID == id) return b;
    }
    return nullptr;
}

void ClassDesc2::MakeAutoParamBlocks(ReferenceMaker* owner) {
    if (owner == nullptr) return;
    for (ParamBlockDesc2* b : blocks_) {
        // Each call builds a new block for every auto-construct description, and ReplaceReference
        // hands it to the owner in the slot of its refNo.
        if ((b->flags & P_AUTO_CONSTRUCT) && b->refNo >= 0) owner->ReplaceReference(b->refNo, CreateParameterBlock2(b, owner));
    }
}

void ClassDesc2::Reset(ReferenceMaker* owner, BOOL updateUI, BOOL callSetHandlers) {
    if (owner == nullptr) return;
    for (ParamBlockDesc2* b : blocks_) {
        if (!(b->flags & P_AUTO_CONSTRUCT) || b->refNo < 0) continue;
        ReferenceTarget* target = owner->GetReference(b->refNo);
        // The superclass check is what makes the static_cast to IParamBlock2 below valid; anything
        // else in that slot is left alone.
        if (target && target->SuperClassFromDesc() == PARAMETER_BLOCK2_SUPER_CLASS) {
            static_cast<IParamBlock2*>(target)->ResetAll(updateUI, callSetHandlers);
        }
    }
}

void ClassDesc2::InvalidateUI(ParamBlockDesc2* block, ParamID id, int tabIndex) {
    invalidations_.push_back({block, id, tabIndex});
    maxsdk::detail::invalidateMapsOf(block, id);
}

void FPInterfaceDesc::LoadDescriptor(Interface_ID id, const MCHAR* internalName, StringResID description,
                                     ClassDesc* owner, USHORT flags, ...) {
    id_ = id;
    internalName_ = internalName;
    description_ = description;
    owner_ = owner;
    flags_ = flags;
    va_list args;
    va_start(args, flags);
    // Function and property descriptions would follow; this SDK reads none of them.
    for (int n = 0; n < 256 && va_arg(args, int) != p_end; ++n) {
    }
    va_end(args);
    // The interface is registered with the owner and Init runs only after every field above has
    // been set.
    if (owner) owner->AddInterface(this);
    Init();
}

bool IMtlRender_Compatibility_MtlBase::IsCompatibleWithRenderer(ClassDesc& classDesc, ClassDesc& rendererClassDesc) {
    auto* compatibility =
        static_cast<IMtlRender_Compatibility_MtlBase*>(classDesc.GetInterface(MTL_RENDER_COMPATIBILITY_INTERFACE_ID));
    // A class without the compatibility interface counts as compatible with every renderer.
    return compatibility == nullptr || compatibility->SupportsRenderer(rendererClassDesc);
}
