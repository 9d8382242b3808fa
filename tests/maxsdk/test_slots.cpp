// The virtual slot of every SDK operation that plug-ins override or call. A plug-in built against
// these headers is called through the slots, so an operation that moves, disappears or gains a
// neighbour breaks it even when everything still compiles.
#include <maxsdk/classdesc.h>
#include <maxsdk/iface.h>
#include <maxsdk/ioapi.h>
#include <maxsdk/mtl.h>
#include <maxsdk/parammap2.h>
#include <maxsdk/reference.h>
#include <maxsdk/shadecontext.h>
#include <maxsdk/texdisplay.h>

#include <gtest/gtest.h>

#include "VirtualSlots.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>

namespace {

using namespace orv_slots;

ORV_PROBE(ReferenceTargetProbe, ReferenceTarget);
ORV_PROBE(MtlProbe, Mtl);
ORV_PROBE(TexmapProbe, Texmap);
ORV_PROBE(ParamDlgProbe, ParamDlg);
ORV_PROBE(UserDlgProcProbe, ParamMap2UserDlgProc);
ORV_PROBE(ClassDesc2Probe, ClassDesc2);
ORV_PROBE(CompatibilityProbe, IMtlRender_Compatibility_MtlBase);
ORV_PROBE(BrowserEntryProbe, IMaterialBrowserEntryInfo);
ORV_PROBE(TextureDisplayProbe, MaxSDK::Graphics::ITextureDisplay);
ORV_PROBE(UpdaterProbe, MaxSDK::Graphics::DisplayTextureHelper);
ORV_PROBE(ShadeContextProbe, ShadeContext);
ORV_PROBE(EditorProbe, IMtlParams);
ORV_PROBE(DisplayMaterialProbe, MaxSDK::Graphics::IDisplayMaterial);
ORV_PROBE(SubMapProbe, ISubMap);

// Animatable's checked slots run from 2 to 9, and ReferenceMaker's continue from 10, so every
// operation added to Animatable would shift all later numbers of every type below it.
TEST(MaxSdkSlots, ObjectRootsInOrder) {
    SKIP_WITHOUT_SLOTS();
    expectSlots("Animatable", {
        {slotOf(&Animatable::DeleteThis), 2, "delete"},
        {slotOf(&Animatable::ClassID), 3, "class id"},
        {slotOf(&Animatable::SuperClassFromDesc), 4, "super class"},
        {slotOf(static_cast<void* (Animatable::*)(ULONG)>(&Animatable::GetInterface)), 5, "interface by number"},
        {slotOf(static_cast<BaseInterface* (Animatable::*)(Interface_ID)>(&Animatable::GetInterface)), 6, "interface by id"},
        {slotOf(&Animatable::NumParamBlocks), 7, "block count"},
        {slotOf(&Animatable::ParamBlockAt), 8, "block by index"},
        {slotOf(&Animatable::ParamBlockById), 9, "block by id"},
    });
    // ReferenceMaker's own operations take 10 to 15, directly after Animatable's last checked slot
    // at 9; Save and Load at 14 and 15 are the slots MtlBase later overrides.
    expectSlots("ReferenceMaker", {
        {slotOf(&ReferenceMaker::NumRefs), 10, "reference count"},
        {slotOf(&ReferenceMaker::GetReference), 11, "get reference"},
        {slotOf(&ReferenceMaker::SetReference), 12, "set reference"},
        {slotOf(&ReferenceMaker::OnReferenceChanged), 13, "change notification"},
        {slotOf(&ReferenceMaker::Save), 14, "save"},
        {slotOf(&ReferenceMaker::Load), 15, "load"},
    });
    // An override keeps the slot of the operation it overrides, so ReferenceTarget's GetInterface
    // by id must stay at 6; a new overload with a different signature would take a fresh slot, and
    // host calls made through slot 6 would miss it.
    expectSlots("ReferenceTarget", {
        {slotOf(static_cast<BaseInterface* (ReferenceTarget::*)(Interface_ID)>(&ReferenceTarget::GetInterface)), 6,
         "interface by id stays in its slot"},
        {slotOf(&ReferenceTarget::Clone), 16, "clone"},
        {slotOf(&ReferenceTarget::BaseClone), 17, "base clone"},
        {slotOf(&ReferenceTargetProbe::probe), 18, "nothing after base clone"},
    });
}

TEST(MaxSdkSlots, MaterialsAndMaps) {
    SKIP_WITHOUT_SLOTS();
    // MtlBase overrides GetInterface by number and Save, which therefore keep 5 and 14, while its
    // own operations start at 18, right after ReferenceTarget's base clone at 17.
    expectSlots("MtlBase", {
        {slotOf(static_cast<void* (MtlBase::*)(ULONG)>(&MtlBase::GetInterface)), 5, "interface by number"},
        {slotOf(&MtlBase::Save), 14, "save"},
        {slotOf(&MtlBase::UpdateAtTime), 18, "update at a time"},
        {slotOf(&MtlBase::ResetParameters), 19, "reset"},
        {slotOf(&MtlBase::ValidityAt), 20, "validity"},
        {slotOf(&MtlBase::CreateParamDialog), 21, "parameter dialog"},
        {slotOf(&MtlBase::LocalRequirementFlags), 22, "requirements"},
        // The viewport capability queries sit just before and two places after the texture query.
        {slotOf(&MtlBase::SupportsViewportTexture), 23, "first viewport capability"},
        {slotOf(&MtlBase::ActiveViewportTexture), 24, "active viewport texture"},
        {slotOf(&MtlBase::SetViewportTextureActive), 25, "viewport texture switch"},
        {slotOf(&MtlBase::SupportsViewportMultiMaps), 26, "second viewport capability"},
    });
    // Mtl's own operations start at 27, one past MtlBase's last at 26. Slots 34 and 35 are not
    // pinned one by one, but with 33 and 36 fixed they can only be reordered between themselves.
    // The four setters fill 38 to 41, and probe at 45 proves nothing follows the displacement
    // validity query.
    expectSlots("Mtl", {
        {slotOf(&Mtl::PreviewAmbientColor), 27, "ambient"},
        {slotOf(&Mtl::PreviewDiffuseColor), 28, "diffuse"},
        {slotOf(&Mtl::PreviewSpecularColor), 29, "specular"},
        {slotOf(&Mtl::PreviewGlossiness), 30, "glossiness"},
        {slotOf(&Mtl::PreviewSpecularLevel), 31, "specular level"},
        {slotOf(&Mtl::PreviewTransparency), 32, "transparency"},
        {slotOf(&Mtl::PreviewSelfIllumination), 33, "first of four queries after transparency"},
        {slotOf(&Mtl::PreviewSubSurfaceAmount), 36, "last of the four"},
        {slotOf(&Mtl::PreviewWireSize), 37, "fifth, default 1"},
        {slotOf(&Mtl::SetPreviewAmbient), 38, "first abstract setter"},
        {slotOf(&Mtl::SetPreviewShininess), 41, "last abstract setter"},
        {slotOf(&Mtl::ShadeSample), 42, "shade"},
        {slotOf(&Mtl::DisplacementAt), 43, "displacement"},
        {slotOf(&Mtl::DisplacementValidInterval), 44, "displacement validity"},
        {slotOf(&MtlProbe::probe), 45, "nothing after displacement validity"},
    });
    // Texmap's own operations also begin at 27, the slot after MtlBase's last checked one, so
    // Texmap and Mtl share the numbers below 27 and use slots from 27 on differently.
    expectSlots("Texmap", {
        {slotOf(&Texmap::ColorAt), 27, "colour"},
        {slotOf(&Texmap::ValueAt), 28, "mono value"},
        {slotOf(&Texmap::PerturbationAt), 29, "perturbation"},
        {slotOf(&Texmap::UVTransformMatrix), 30, "UV transform"},
        {slotOf(&Texmap::GetVPDisplayDIB), 31, "viewport bitmap"},
        {slotOf(&Texmap::IsOutputMeaningful), 32, "last query"},
        {slotOf(&TexmapProbe::probe), 33, "nothing after the last query"},
    });
    // ISubMap has a table of its own counted from 2; slot 3, between the count and the setter, is
    // left unchecked, and probe at 5 pins the end.
    expectSlots("ISubMap", {{slotOf(&ISubMap::NumSubTexmaps), 2, "count"},
                            {slotOf(&ISubMap::SetSubTexmap), 4, "set"},
                            {slotOf(&SubMapProbe::probe), 5, "end"}});
}

TEST(MaxSdkSlots, MaterialPartIsTheObjectsFirstPart) {
    // Descriptors hand out the Animatable part of what they create; the host reaches the
    // material part by a static conversion, which needs ReferenceTarget first in MtlBase.
    struct Probe : MtlProbe {
        // These neutral bodies exist only so that a Probe object can be created on the stack; the
        // test never calls any of them, it only converts the pointer.
        void UpdateAtTime(TimeValue, Interval&) override {}
        void ResetParameters() override {}
        Interval ValidityAt(TimeValue) override { return FOREVER; }
        ParamDlg* CreateParamDialog(HWND, IMtlParams*) override { return nullptr; }
        Color PreviewAmbientColor(int, BOOL) override { return {}; }
        Color PreviewDiffuseColor(int, BOOL) override { return {}; }
        Color PreviewSpecularColor(int, BOOL) override { return {}; }
        float PreviewGlossiness(int, BOOL) override { return 0; }
        float PreviewSpecularLevel(int, BOOL) override { return 0; }
        float PreviewTransparency(int, BOOL) override { return 0; }
        void SetPreviewAmbient(const Color&, TimeValue) override {}
        void SetPreviewDiffuse(const Color&, TimeValue) override {}
        void SetPreviewSpecular(const Color&, TimeValue) override {}
        void SetPreviewShininess(float, TimeValue) override {}
        void ShadeSample(ShadeContext&) override {}
    } probe;
    // An up-conversion to a base that begins at the object's start leaves the address unchanged.
    // Equal addresses for both Animatable and ReferenceTarget therefore show that both parts sit
    // at offset zero of the material.
    Mtl* mtl = &probe;
    EXPECT_EQ(static_cast<void*>(static_cast<Animatable*>(mtl)), static_cast<void*>(mtl));
    EXPECT_EQ(static_cast<void*>(static_cast<ReferenceTarget*>(mtl)), static_cast<void*>(mtl));
}

TEST(MaxSdkSlots, DialogsAndProcedures) {
    SKIP_WITHOUT_SLOTS();
    // ParamDlg's table runs from 2 to 12; probe at 13 marks where a derived dialog's own
    // operations begin, so an operation inserted anywhere in ParamDlg would push all of them back
    // by one.
    expectSlots("ParamDlg", {
        {slotOf(&ParamDlg::GetInterface), 2, "interface"},
        {slotOf(&ParamDlg::EditedClassID), 3, "class of the edited object"},
        {slotOf(&ParamDlg::AttachObject), 4, "attach"},
        {slotOf(&ParamDlg::AttachedObject), 5, "attached object"},
        {slotOf(&ParamDlg::SetTime), 6, "first of two that do nothing"},
        {slotOf(&ParamDlg::ReloadDialog), 7, "second of two"},
        {slotOf(&ParamDlg::DeleteThis), 8, "delete"},
        {slotOf(&ParamDlg::ActivateDlg), 9, "activation"},
        {slotOf(&ParamDlg::FindSubTexFromWindow), 10, "first answering -1"},
        {slotOf(&ParamDlg::FindSubMtlFromWindow), 11, "second answering -1"},
        {slotOf(&ParamDlg::Execute), 12, "last, answering 0"},
        {slotOf(&ParamDlgProbe::probe), 13, "a dialog's own operations follow"},
    });
    // The user dialog procedure's six operations fill 2 to 7 in this order, and probe at 8 forbids
    // any addition after ParamChanged.
    expectSlots("ParamMap2UserDlgProc", {
        {slotOf(&ParamMap2UserDlgProc::HandleMessage), 2, "messages"},
        {slotOf(&ParamMap2UserDlgProc::DeleteThis), 3, "delete"},
        {slotOf(&ParamMap2UserDlgProc::SetObject), 4, "set object"},
        {slotOf(&ParamMap2UserDlgProc::Update), 5, "update"},
        {slotOf(&ParamMap2UserDlgProc::SetParamBlock), 6, "first remaining"},
        {slotOf(&ParamMap2UserDlgProc::ParamChanged), 7, "second remaining"},
        {slotOf(&UserDlgProcProbe::probe), 8, "end"},
    });
    // Only four editor operations, 2 to 5, are pinned, with nothing allowed after MtlChanged.
    expectSlots("IMtlParams", {{slotOf(&IMtlParams::GetTime), 2, "time"},
                               {slotOf(&IMtlParams::AddRollupPage), 3, "add rollout"},
                               {slotOf(&IMtlParams::DeleteRollupPage), 4, "delete rollout"},
                               {slotOf(&IMtlParams::MtlChanged), 5, "material changed"},
                               {slotOf(&EditorProbe::probe), 6, "end"}});
}

TEST(MaxSdkSlots, DescriptorsAndInterfaces) {
    SKIP_WITHOUT_SLOTS();
    // ClassName at 5 directly follows InternalClassName at 4, so the two name queries must keep
    // this order; swapping them would make each caller reach the other query.
    expectSlots("ClassDesc", {
        {slotOf(&ClassDesc::IsPublic), 2, "public"},
        {slotOf(&ClassDesc::CreateInstance), 3, "create"},
        {slotOf(&ClassDesc::InternalClassName), 4, "internal class name"},
        {slotOf(&ClassDesc::ClassName), 5, "second class-name query"},
        {slotOf(&ClassDesc::SuperClassCode), 6, "super class"},
        {slotOf(&ClassDesc::InstanceClassID), 7, "class id"},
        {slotOf(&ClassDesc::Category), 8, "category"},
        {slotOf(&ClassDesc::NonLocalizedCategory), 9, "further text"},
        {slotOf(&ClassDesc::HInstance), 10, "module handle"},
        {slotOf(&ClassDesc::GetInterface), 11, "interface"},
        {slotOf(&ClassDesc2Probe::probe), 12, "ClassDesc2 adds no virtual"},
    });
    // BaseInterface slots 4 to 7 are not pinned one by one; CloneInterface at 8 fixes the end, and
    // FPInterfaceDesc::Init at 9 shows that the descriptor's table continues directly after
    // BaseInterface's last default.
    expectSlots("BaseInterface", {{slotOf(&BaseInterface::GetID), 2, "id"},
                                  {slotOf(&BaseInterface::GetInterface), 3, "interface"},
                                  {slotOf(&BaseInterface::CloneInterface), 8, "last default"},
                                  {slotOf(&FPInterfaceDesc::Init), 9, "initialisation hook"}});
    // Both of these interfaces start above slot 2 (at 10 and 9), so the slots below their first
    // checked operation come from a table they inherit, which is not pinned in this group.
    expectSlots("IMtlRender_Compatibility_MtlBase",
                {{slotOf(&IMtlRender_Compatibility_MtlBase::SupportsRenderer), 10, "renderer support"},
                 {slotOf(&IMtlRender_Compatibility_MtlBase::BrowserIcon), 11, "browser icon"},
                 {slotOf(&CompatibilityProbe::probe), 12, "end"}});
    expectSlots("IMaterialBrowserEntryInfo", {
        {slotOf(&IMaterialBrowserEntryInfo::EntryName), 9, "name"},
        {slotOf(&IMaterialBrowserEntryInfo::EntryCategory), 10, "category"},
        {slotOf(&IMaterialBrowserEntryInfo::IsEntryHidden), 11, "query after the category"},
        {slotOf(&IMaterialBrowserEntryInfo::EntryThumbnail), 12, "thumbnail"},
        {slotOf(&IMaterialBrowserEntryInfo::HasEntryThumbnail), 13, "query after the thumbnail"},
        {slotOf(&BrowserEntryProbe::probe), 14, "end"},
    });
    using MaxSDK::Graphics::DisplayTextureHelper;
    using MaxSDK::Graphics::IDisplayMaterial;
    using MaxSDK::Graphics::ITextureDisplay;
    // For ITextureDisplay only the last operation and the end are pinned; its slots below 9 are
    // not checked here.
    expectSlots("ITextureDisplay", {{slotOf(&ITextureDisplay::PrepareViewportTexture), 9, "last operation"},
                                    {slotOf(&TextureDisplayProbe::probe), 10, "end"}});
    // DisplayTextureHelper's UpdateTextureMapInfo at 4 follows TexHandleMaker's two operations
    // directly, and the probe built on the helper ends the table at 5, so the helper adds exactly
    // one slot.
    expectSlots("TexHandleMaker", {{slotOf(&TexHandleMaker::CreateHandle), 2, "make handle"},
                                   {slotOf(&TexHandleMaker::Size), 3, "size"},
                                   {slotOf(&DisplayTextureHelper::UpdateTextureMapInfo), 4, "map information"},
                                   {slotOf(&UpdaterProbe::probe), 5, "end"}});
    // TexHandle has no end probe, so an operation added after DeleteThis would go unnoticed here.
    expectSlots("TexHandle", {{slotOf(&TexHandle::GetHandle), 2, "value"}, {slotOf(&TexHandle::DeleteThis), 3, "delete"}});
    // All five display material setters and the end are pinned, so neither reordering nor an
    // addition passes.
    expectSlots("IDisplayMaterial", {{slotOf(&IDisplayMaterial::SetTexture), 2, "texture"},
                                     {slotOf(&IDisplayMaterial::SetDiffuseColor), 3, "diffuse"},
                                     {slotOf(&IDisplayMaterial::SetSpecularColor), 4, "specular"},
                                     {slotOf(&IDisplayMaterial::SetSpecularPower), 5, "constant"},
                                     {slotOf(&IDisplayMaterial::SetGlossiness), 6, "glossiness"},
                                     {slotOf(&DisplayMaterialProbe::probe), 7, "end"}});
}

TEST(MaxSdkSlots, ShadingContextAndStreams) {
    SKIP_WITHOUT_SLOTS();
    // ShadeContext's six checked operations fill 2 to 7; probe at 8 forbids additions after
    // SetStateValue, which any shading context subclass would otherwise be shifted by.
    expectSlots("ShadeContext", {{slotOf(&ShadeContext::ClassID), 2, "class id"},
                                 {slotOf(&ShadeContext::UVW), 3, "UVW of a channel"},
                                 {slotOf(&ShadeContext::DPdUVW), 4, "derivatives"},
                                 {slotOf(&ShadeContext::DPdUVWAxis), 5, "derivatives about an axis"},
                                 {slotOf(&ShadeContext::StateValue), 6, "state"},
                                 {slotOf(&ShadeContext::SetStateValue), 7, "set state"},
                                 {slotOf(&ShadeContextProbe::probe), 8, "end"}});
    // ISave and ILoad are checked without an end probe: only the order of their leading operations
    // is pinned, so operations added after WriteWString or ReadWString are not caught.
    expectSlots("ISave", {{slotOf(&ISave::BeginChunk), 2, "begin"},
                          {slotOf(&ISave::EndChunk), 3, "end"},
                          {slotOf(&ISave::Write), 4, "write"},
                          {slotOf(&ISave::WriteWString), 5, "text"}});
    expectSlots("ILoad", {{slotOf(&ILoad::OpenChunk), 2, "open"},
                          {slotOf(&ILoad::CurChunkID), 3, "id"},
                          {slotOf(&ILoad::CloseChunk), 4, "close"},
                          {slotOf(&ILoad::Read), 5, "read"},
                          {slotOf(&ILoad::ReadWString), 6, "text"}});
}

} // namespace
