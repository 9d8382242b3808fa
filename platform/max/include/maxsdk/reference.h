// The reference system: every scene object is an Animatable; a ReferenceMaker holds references to
// ReferenceTargets, which tell their dependents about changes. A target that loses its last
// dependent is deleted, as the application does.
#pragma once

#include <maxsdk/types.h>

#include <map>
#include <vector>

class BaseInterface;
class IParamBlock2;
class ISave;
class ILoad;
class ReferenceTarget;
class RemapDir;

class MAXSDK_EXPORT Animatable {
public:
    virtual ~Animatable();
    virtual void DeleteThis() { delete this; }
    virtual Class_ID ClassID() { return Class_ID(0, 0); }
    virtual SClass_ID SuperClassFromDesc() = 0;
    // Interfaces asked for by number, then by id.
    virtual void* GetInterface(ULONG id) {
        (void)id;
        return nullptr;
    }
    virtual BaseInterface* GetInterface(Interface_ID id) {
        (void)id;
        return nullptr;
    }
    virtual int NumParamBlocks() { return 0; }
    virtual IParamBlock2* ParamBlockAt(int index) {
        (void)index;
        return nullptr;
    }
    virtual IParamBlock2* ParamBlockById(BlockID id) {
        (void)id;
        return nullptr;
    }

    // Properties the application attaches to an object (not owned).
    void* GetProperty(ULONG id) const;
    void SetProperty(ULONG id, void* value);

private:
    std::map<ULONG, void*> properties_;
};

class MAXSDK_EXPORT ReferenceMaker : public Animatable {
public:
    ~ReferenceMaker() override;
    virtual int NumRefs() { return 0; }
    virtual ReferenceTarget* GetReference(int index) {
        (void)index;
        return nullptr;
    }
    // Stores the target of reference `index`; the application calls it, through ReplaceReference.
    virtual void SetReference(int index, ReferenceTarget* target) {
        (void)index;
        (void)target;
    }
    // A target this object references changed (or is being deleted).
    virtual RefResult OnReferenceChanged(const Interval& changeInterval, ReferenceTarget* target, PartID& part,
                                         RefMessage message) {
        (void)changeInterval;
        (void)target;
        (void)part;
        (void)message;
        return REF_SUCCEED;
    }
    virtual IOResult Save(ISave* save) {
        (void)save;
        return IO_OK;
    }
    virtual IOResult Load(ILoad* load) {
        (void)load;
        return IO_OK;
    }

    // Makes `target` reference `index` of this object; the previous target loses this dependent
    // (and is deleted when that was its last). Sends no change message.
    RefResult ReplaceReference(int index, ReferenceTarget* target);
    // Drops every reference this object holds.
    void DeleteAllRefsFromMe();

private:
    friend class ReferenceTarget;
    void forgetTarget(ReferenceTarget* target);
    std::map<int, ReferenceTarget*> held_;
    ReferenceTarget* asTarget_ = nullptr;  // this object as a target, when it is one
};

class MAXSDK_EXPORT ReferenceTarget : public ReferenceMaker {
public:
    ReferenceTarget() { asTarget_ = this; }
    ReferenceTarget(const ReferenceTarget&) = delete;
    ReferenceTarget& operator=(const ReferenceTarget&) = delete;
    ~ReferenceTarget() override;
    BaseInterface* GetInterface(Interface_ID id) override { return ReferenceMaker::GetInterface(id); }
    using ReferenceMaker::GetInterface;
    // A copy of this object for `remap`; null when the class cannot be copied.
    virtual ReferenceTarget* Clone(RemapDir& remap) {
        (void)remap;
        return nullptr;
    }
    // Copies what the application keeps for every object from `from` to `to`.
    virtual void BaseClone(ReferenceTarget* from, ReferenceTarget* to, RemapDir& remap);

    // Sends `message` to every dependent; a dependent that answers REF_SUCCEED passes it on to
    // its own dependents as the sender.
    void NotifyDependents(const Interval& changeInterval, PartID part, RefMessage message);
    int DependentCount() const { return static_cast<int>(dependents_.size()); }
    const std::vector<ReferenceMaker*>& Dependents() const { return dependents_; }

private:
    friend class ReferenceMaker;
    std::vector<ReferenceMaker*> dependents_;  // once per reference held
};

// Copies of the targets of one clone operation, so that a target shared by several objects is
// copied once.
class MAXSDK_EXPORT RemapDir {
public:
    ReferenceTarget* CloneRef(ReferenceTarget* from);
    ReferenceTarget* FindMapping(ReferenceTarget* from) const;
    int BaseCloneCount() const { return baseClones_; }

private:
    friend class ReferenceTarget;
    std::map<ReferenceTarget*, ReferenceTarget*> clones_;
    int baseClones_ = 0;
};
