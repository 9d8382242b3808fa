// Joins a host class of the 3D application (Mtl or Texmap) with a material record (an OrvData).
// It owns the parameter block, the validity, the file asset and the listing of the file's
// materials, copies the block into the record at every evaluation, reacts to parameter changes,
// saves and loads. Loading the decoded material is left to the derived classes; after each
// evaluation the record unloads unless its decoder is cached or a render is running.
#pragma once

#include "MaxOrvIds.h"
#include "MaxOrvResources.h"
#include "ParamBlocks.h"

#include <materialdata/DecoderPool.h>
#include <materialdata/MaterialKey.h>
#include <materialdata/OrvData.h>
#include <materialdata/TextConversion.h>

#include <maxsdk/assets.h>
#include <maxsdk/classdesc.h>
#include <maxsdk/ioapi.h>
#include <maxsdk/mtl.h>
#include <maxsdk/paramblock2.h>
#include <winapi/resources.h>

#include <string>
#include <type_traits>
#include <vector>

template <class HostBase, class Record>
class MaxOrvBase : public Record, public HostBase {
    static_assert(std::is_base_of<OrvData, Record>::value, "the record is an OrvData");
    static_assert(std::is_base_of<MtlBase, HostBase>::value, "the host class is a material or a map");

public:
    // Materials have a colour-space parameter; maps always decode in sRGB.
    static constexpr bool kIsMaterial = std::is_base_of<Mtl, HostBase>::value;
    static constexpr const char* kDefaultColorSpace = "sRGB,E";

    IParamBlock2* pblock = nullptr;  // reference 0
    Interval validity;  // of the values read last; empty until read, after a change and a reset
    ClassDesc2* descriptor;
    MaxSDK::AssetManagement::AssetUser fileAsset;  // of `filename` as read last
    MaterialKey listingKey;  // file and colour space of the last listing, indices 0
    std::vector<std::wstring> materialNames;  // one per material of the file, in file order
    bool renderRunning = false;
    // Render threads are shading with the record: what they read (the placement, a material's
    // own parameters) keeps its values from render start, and evaluations meanwhile update the
    // key only. The next evaluation after the render reads everything.
    bool shadingLive = false;

    explicit MaxOrvBase(ClassDesc2* desc) : descriptor(desc) { descriptor->MakeAutoParamBlocks(this); }
    MaxOrvBase(const MaxOrvBase&) = delete;
    MaxOrvBase& operator=(const MaxOrvBase&) = delete;

    // Record operations, after the record's own.

    // Lists the file's materials when the file or colour space changed; lets the decoded
    // material go unless it is cached or a render shades with it.
    virtual void refreshMaterial() {
        if (this->key.path.empty()) {
            listingKey = MaterialKey();
            materialNames.clear();
            if (!renderRunning) this->unload(nullptr);
            return;
        }
        MaterialKey candidate = this->key;
        candidate.materialIndex = 0;
        candidate.representationIndex = 0;
        if (!(candidate == listingKey)) {
            materialNames = DecoderPool::instance().getContainedMaterials(this->key.path);
            listingKey = candidate;
        }
        if (!this->cacheDecoder && !renderRunning) this->unload(nullptr);
    }

    // Copies the block at t into the record (only the key while shading is live), each number
    // within its range; narrows `validity`. Loads and unloads nothing.
    virtual void readParamBlock(TimeValue t) {
        if (pblock == nullptr) return;
        fileAsset = pblock->GetAssetUser(kFileName, t);
        float unitSize = 1.0f;
        int flip = 0, cache = 0, materialIndex = 0, representationIndex = -1;
        float rotation = 0.0f;
        Point3 offset;
        readNumber(*pblock, kTexUnitSize, t, unitSize, validity);
        readNumber(*pblock, kFlip, t, flip, validity);
        readNumber(*pblock, kCacheDecoder, t, cache, validity);
        readNumber(*pblock, kMaterialIndex, t, materialIndex, validity);
        readNumber(*pblock, kRepresentationIndex, t, representationIndex, validity);
        readNumber(*pblock, kTexRotation, t, rotation, validity);
        pblock->GetValue(kTexOffset, t, offset, validity);
        this->cacheDecoder = cache != 0;
        this->key.materialIndex = materialIndex;
        this->key.representationIndex = representationIndex;
        MSTR fullPath;
        this->key.path = fileAsset.GetFullFilePath(fullPath) ? fullPath.str() : std::wstring();
        this->key.setColorSpace(colorSpaceName(t));
        if (shadingLive) return;

        this->uvUnitSize = unitSize;
        this->flipV = flip;
        this->rotationDeg = rotation;
        this->offset = VUtils::simd::Vector3f(offset.x, offset.y, offset.z, 0.0f);
        this->updateUVTransform();
    }

    void unload(VUtils::LogSink* log) override {
        Record::unload(log);
        fileAsset = MaxSDK::AssetManagement::AssetUser();
    }

    // Host operations.

    void DeleteThis() override { delete this; }
    Class_ID ClassID() override { return descriptor->InstanceClassID(); }
    SClass_ID SuperClassFromDesc() override { return descriptor->SuperClassCode(); }
    int NumParamBlocks() override { return 1; }
    IParamBlock2* ParamBlockAt(int) override { return pblock; }
    IParamBlock2* ParamBlockById(BlockID id) override { return pblock && pblock->ID() == id ? pblock : nullptr; }
    int NumRefs() override { return 1; }
    ReferenceTarget* GetReference(int index) override { return index == 0 ? pblock : nullptr; }
    void SetReference(int index, ReferenceTarget* target) override {
        if (index != 0) return;
        pblock = target && target->SuperClassFromDesc() == PARAMETER_BLOCK2_SUPER_CLASS
                     ? static_cast<IParamBlock2*>(target)
                     : nullptr;
    }

    // One chunk of our own holding the host's data; the block is saved by the host.
    IOResult Save(ISave* save) override {
        save->BeginChunk(kMaxOrvChunk);
        const IOResult result = MtlBase::Save(save);
        // Closed also after a failed write, so that the stream's chunks stay balanced.
        save->EndChunk();
        return result;
    }

    IOResult Load(ILoad* load) override {
        while (load->OpenChunk() == IO_OK) {
            const IOResult result = load->CurChunkID() == kMaxOrvChunk ? MtlBase::Load(load) : IO_OK;
            load->CloseChunk();
            if (result != IO_OK) return result;
        }
        return IO_OK;
    }

    RefResult OnReferenceChanged(const Interval& changeInterval, ReferenceTarget* target, PartID&,
                                 RefMessage message) override {
        if (message != REFMSG_CHANGE) return REF_SUCCEED;
        validity.SetEmpty();
        if (pblock == nullptr || target != pblock) return REF_SUCCEED;
        const ParamID changed = pblock->LastNotifyParamID();
        const TimeValue t = changeInterval.Start();
        if (changed == kFileName) {
            readParamBlock(t);
            this->key.materialIndex = 0;
            this->key.representationIndex = -1;
            refreshMaterial();
            pblock->SetValue(kMaterialIndex, t, 0);
            pblock->SetValue(kRepresentationIndex, t, -1);
        } else if (changed == kMaterialIndex) {
            this->key.representationIndex = -1;
            pblock->SetValue(kRepresentationIndex, t, -1);
        }
        descriptor->InvalidateUI(pblock->GetDesc(), changed, -1);
        if constexpr (kIsMaterial) {
            // A block never read yet gets a colour space from the list; one it already holds
            // stays (the user may have chosen it before the first evaluation).
            int colorSpace = 0;
            Interval any = FOREVER;
            if (this->key.colorSpace.empty() && pblock->GetValue(kColorSpace, t, colorSpace, any)
                && !isListedColorSpace(colorSpace)) {
                pblock->SetValue(kColorSpace, t, int(IDS_COLOR_SPACE_FIRST));
            }
        }
        return REF_SUCCEED;
    }

    void UpdateAtTime(TimeValue t, Interval& valid) override {
        if (!validity.InInterval(t)) validity.SetInfinite();
        readParamBlock(t);
        refreshMaterial();
        valid &= validity;
    }

    void ResetParameters() override {
        validity.SetEmpty();
        // A running render keeps the models its BSDFs borrow; its finish lets them go.
        if (!renderRunning) this->unload(nullptr);
        descriptor->Reset(this, TRUE, TRUE);
    }

    Interval ValidityAt(TimeValue t) override {
        Interval valid = FOREVER;
        UpdateAtTime(t, valid);
        return validity;
    }

private:
    // The colour-space name `color_space` stands for: the text of its string id.
    std::string colorSpaceName(TimeValue t) {
        if constexpr (!kIsMaterial) {
            (void)t;
            return kDefaultColorSpace;
        } else {
            int stringId = IDS_COLOR_SPACE_FIRST;
            pblock->GetValue(kColorSpace, t, stringId, validity);
            constexpr int kBuffer = 160;
            wchar_t text[kBuffer];
            const int n = LoadStringW(descriptor->HInstance(), static_cast<UINT>(stringId), text, kBuffer);
            return n > 0 ? toLatin1(std::wstring(text, static_cast<std::size_t>(n))) : std::string(kDefaultColorSpace);
        }
    }
};

// The material's own parameters (world unit, displacement, subdivisions, G-buffer override,
// alpha switch) copied from its block at t into the material, each within its range, unless
// shading is live; narrows `validity` either way.
template <class Material>
void readMaterialParameters(Material& m, TimeValue t) {
    if (m.pblock == nullptr) return;
    float worldUnit = m.worldUnitSize, factor = m.displacementScaleFactor;
    int displacement = m.displacement, scaleBy = m.displacementScaleBy ? 1 : 0, subdivs = m.reflectSubdivs;
    int gbuffer = m.gbufferOverride, deactivateAlpha = m.deactivateAlpha;
    readNumber(*m.pblock, kWorldUnitSize, t, worldUnit, m.validity);
    readNumber(*m.pblock, kDisplacement, t, displacement, m.validity);
    readNumber(*m.pblock, kDisplacementScaleBy, t, scaleBy, m.validity);
    readNumber(*m.pblock, kDisplacementScaleFactor, t, factor, m.validity);
    readNumber(*m.pblock, kReflectSubdivs, t, subdivs, m.validity);
    readNumber(*m.pblock, kGBufferId, t, gbuffer, m.validity);
    readNumber(*m.pblock, kDeactivateAlpha, t, deactivateAlpha, m.validity);
    if (m.shadingLive) return;
    m.worldUnitSize = worldUnit;
    m.displacement = displacement;
    m.displacementScaleBy = scaleBy != 0;
    m.displacementScaleFactor = factor;
    m.reflectSubdivs = subdivs;
    m.gbufferOverride = gbuffer;
    m.deactivateAlpha = deactivateAlpha;
}
