// Class descriptors: what the application knows of a plug-in class before any object exists, and
// the parameter-block definitions that the descriptor owns.
#pragma once

#include <maxsdk/iface.h>
#include <maxsdk/types.h>

#include <vector>

class Animatable;
class ParamBlockDesc2;
class ReferenceMaker;

class MAXSDK_EXPORT ClassDesc {
public:
    virtual ~ClassDesc();
    virtual int IsPublic() = 0;
    // A new object of the class (its Animatable part), or null.
    virtual Animatable* CreateInstance(BOOL loading) = 0;
    virtual const MCHAR* InternalClassName() = 0;
    virtual const MCHAR* ClassName() { return InternalClassName(); }
    virtual SClass_ID SuperClassCode() = 0;
    virtual Class_ID InstanceClassID() = 0;
    virtual const MCHAR* Category() { return L""; }
    virtual const MCHAR* NonLocalizedCategory() { return L""; }
    // The module whose resources the class uses.
    virtual HINSTANCE HInstance() { return nullptr; }
    // Default: the interfaces attached with FPInterfaceDesc::LoadDescriptor.
    virtual BaseInterface* GetInterface(Interface_ID id);

    void AddInterface(FPInterfaceDesc* description);
    int NumInterfaces() const { return static_cast<int>(interfaces_.size()); }

private:
    std::vector<FPInterfaceDesc*> interfaces_;
};

class MAXSDK_EXPORT ClassDesc2 : public ClassDesc {
public:
    struct UIInvalidation {
        ParamBlockDesc2* block;
        ParamID id;
        int tabIndex;
    };

    // Block definitions register themselves here when they are constructed; the descriptor
    // does not own them.
    void AddParamBlockDesc(ParamBlockDesc2* block);
    int NumParamBlockDescs() const { return static_cast<int>(blocks_.size()); }
    ParamBlockDesc2* GetParamBlockDesc(int index) const;
    ParamBlockDesc2* GetParamBlockDescByID(BlockID id) const;

    // Creates the object's automatically constructed blocks with their defaults and sets each as
    // its reference.
    void MakeAutoParamBlocks(ReferenceMaker* owner);
    // Sets every parameter of the object's automatic blocks back to its default.
    void Reset(ReferenceMaker* owner, BOOL updateUI = TRUE, BOOL callSetHandlers = TRUE);
    // The controls of parameter `id` must be redrawn (tab index -1: every element).
    void InvalidateUI(ParamBlockDesc2* block, ParamID id, int tabIndex = -1);

    const std::vector<UIInvalidation>& Invalidations() const { return invalidations_; }
    void ClearInvalidations() { invalidations_.clear(); }

private:
    std::vector<ParamBlockDesc2*> blocks_;
    std::vector<UIInvalidation> invalidations_;
};
