// A scene of the host: the root objects it keeps (materials and maps), saved to and loaded from a
// stream of chunks. Every object reachable through references is written once, with its class,
// its own data and its references; parameter blocks are written by the host, value by parameter
// id. Loading builds the objects through their descriptors and sends no change message.
#pragma once

#include <maxhost/pluginmodule.h>
#include <maxsdk/ioapi.h>
#include <maxsdk/mtl.h>
#include <maxsdk/paramblock2.h>
#include <maxsdk/reference.h>

#include <string>
#include <vector>

namespace maxhost {

class Scene : public ReferenceMaker {
public:
    // Classes are looked up in these modules when loading.
    explicit Scene(std::vector<const PluginModule*> modules);
    ~Scene() override;
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    SClass_ID SuperClassFromDesc() override { return 0; }
    int NumRefs() override { return static_cast<int>(roots_.size()); }
    ReferenceTarget* GetReference(int index) override;
    void SetReference(int index, ReferenceTarget* target) override;

    // A new object of the class, kept as a root; null when the class makes none.
    MtlBase* create(ClassDesc* desc);
    // Keeps an object as a root.
    void add(ReferenceTarget* object);
    // Drops every root (objects nobody else references are deleted).
    void clear();
    int rootCount() const { return static_cast<int>(roots_.size()); }
    ReferenceTarget* root(int index) const { return roots_[static_cast<std::size_t>(index)]; }
    MtlBase* rootMtlBase(int index) const;

    IOResult save(ISave& out);
    // Replaces the roots with those of the stream. On failure nothing changes and `error` says why.
    IOResult load(ILoad& in, std::string& error);

    std::vector<std::uint8_t> saveToBytes(IOResult& result);
    IOResult loadFromBytes(const std::vector<std::uint8_t>& bytes, std::string& error);

private:
    ClassDesc2* findClass(const Class_ID& id, SClass_ID superClass) const;
    std::vector<const PluginModule*> modules_;
    std::vector<ReferenceTarget*> roots_;
};

// An object's part as the host class it is (by super class), or null.
MtlBase* asMtlBase(ReferenceTarget* object);
Mtl* asMtl(ReferenceTarget* object);
Texmap* asTexmap(ReferenceTarget* object);
// The object part of what a descriptor created.
ReferenceTarget* asReferenceTarget(Animatable* created);

} // namespace maxhost
