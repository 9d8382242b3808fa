/*
 * Holds a list of root reference targets, writes them with every object they reach to a chunked
 * stream, and reads such a stream back. save numbers the objects depth-first from the roots. For
 * each object it writes an entry with a class header, which for parameter blocks also names the
 * owning class and block id. The entry also holds the object's own data and its references as
 * entry indices, and the root indices follow the entries. load creates each object from the
 * scene's plug-in modules, checks every index and rejects reference cycles. Only then does it
 * replace the roots, link the references and delete entries nobody references. A failure before
 * that deletes every object created so far and leaves the scene as it was.
 */
#include <maxhost/scene.h>

#include <maxsdk/classdesc.h>

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace maxhost {

namespace {

// A Scene chunk holds Entry and Roots chunks, and each Entry holds Header, Data and Refs chunks.
constexpr USHORT kChunkScene = 0x1000;
constexpr USHORT kChunkEntry = 0x1001;
constexpr USHORT kChunkEntryHeader = 0x1002;
constexpr USHORT kChunkEntryData = 0x1003;
constexpr USHORT kChunkEntryRefs = 0x1004;
constexpr USHORT kChunkRoots = 0x1010;

// Entries of a stream: at most this many objects and references each, so that a damaged count
// cannot make the host allocate without end.
constexpr std::int32_t kMaxCount = 1 << 20;

// Written and read as raw bytes, so this struct's layout is part of the stream format.
struct Header {
    std::uint32_t classA = 0, classB = 0, superClass = 0;
    // Parameter blocks: the class that owns the definition, and the block id.
    std::uint32_t ownerA = 0, ownerB = 0, ownerSuper = 0;
    // Stays -1 for objects that are not parameter blocks.
    std::int32_t blockId = -1;
};

template <class T>
IOResult put(ISave& out, const T& value) {
    ULONG written = 0;
    return out.Write(&value, sizeof(T), &written);
}

template <class T>
IOResult get(ILoad& in, T& value) {
    ULONG read = 0;
    return in.Read(&value, sizeof(T), &read);
}

void collect(ReferenceTarget* target, std::map<ReferenceTarget*, int>& index, std::vector<ReferenceTarget*>& table) {
    // Null targets and targets already indexed end the recursion, so shared objects and rings are
    // numbered once.
    if (target == nullptr || index.count(target)) return;
    // Indices follow the order of first visit. For example, root A referencing B then C, with B
    // also referencing C, gives A 0, B 1, C 2.
    index[target] = static_cast<int>(table.size());
    table.push_back(target);
    for (int i = 0; i < target->NumRefs(); ++i) collect(target->GetReference(i), index, table);
}

// Whether the references (per entry, the entries it references; -1 for none) go round in a ring,
// an object referencing itself included. Without a break, every object of the ring keeps the
// others alive for ever. Depth-first without recursion: a damaged stream may chain many entries.
bool hasCycle(const std::vector<std::vector<std::int32_t>>& refs) {
    enum : std::uint8_t { kNew, kOnPath, kDone };
    std::vector<std::uint8_t> state(refs.size(), kNew);
    std::vector<std::pair<std::size_t, std::size_t>> path;  // entry, its next reference to follow
    for (std::size_t start = 0; start < refs.size(); ++start) {
        if (state[start] != kNew) continue;
        state[start] = kOnPath;
        path.push_back({start, 0});
        while (!path.empty()) {
            const std::size_t entry = path.back().first;
            // The post-increment leaves the entry ready to resume at its following reference when
            // control comes back to it.
            const std::size_t next = path.back().second++;
            if (next == refs[entry].size()) {
                state[entry] = kDone;
                path.pop_back();
                continue;
            }
            const std::int32_t r = refs[entry][next];
            if (r < 0) continue;
            const std::size_t target = static_cast<std::size_t>(r);
            // A target still on the path closes a ring. For example, refs {{1},{0}} reaches 0
            // again from 1 and returns true.
            if (state[target] == kOnPath) return true;
            // Targets already done are skipped, because their subtrees hold no ring through the
            // current path.
            if (state[target] == kNew) {
                state[target] = kOnPath;
                path.push_back({target, 0});
            }
        }
    }
    return false;
}

} // namespace

MtlBase* asMtlBase(ReferenceTarget* object) {
    if (object == nullptr) return nullptr;
    const SClass_ID super = object->SuperClassFromDesc();
    // The cast is made only after the superclass check. Any other class gives null.
    return (super == MATERIAL_SUPER_CLASS || super == TEXMAP_SUPER_CLASS) ? static_cast<MtlBase*>(object) : nullptr;
}

Mtl* asMtl(ReferenceTarget* object) {
    return object && object->SuperClassFromDesc() == MATERIAL_SUPER_CLASS ? static_cast<Mtl*>(object) : nullptr;
}

Texmap* asTexmap(ReferenceTarget* object) {
    return object && object->SuperClassFromDesc() == TEXMAP_SUPER_CLASS ? static_cast<Texmap*>(object) : nullptr;
}

ReferenceTarget* asReferenceTarget(Animatable* created) {
    // Every class a plug-in of this kind creates is a reference target.
    return static_cast<ReferenceTarget*>(created);
}

Scene::Scene(std::vector<const PluginModule*> modules) : modules_(std::move(modules)) {}

Scene::~Scene() { clear(); }

ReferenceTarget* Scene::GetReference(int index) {
    // An index out of range gives null.
    return index >= 0 && index < NumRefs() ? roots_[static_cast<std::size_t>(index)] : nullptr;
}

void Scene::SetReference(int index, ReferenceTarget* target) {
    // An index out of range is ignored.
    if (index >= 0 && index < NumRefs()) roots_[static_cast<std::size_t>(index)] = target;
}

MtlBase* Scene::create(ClassDesc* desc) {
    if (desc == nullptr) return nullptr;
    ReferenceTarget* object = asReferenceTarget(desc->CreateInstance(FALSE));
    if (object == nullptr) return nullptr;
    add(object);
    // An object that is neither a material nor a texture map is still added as a root, but null is
    // returned.
    return asMtlBase(object);
}

void Scene::add(ReferenceTarget* object) {
    // A null slot is added first, so ReplaceReference is called on an index that is already in
    // range.
    roots_.push_back(nullptr);
    ReplaceReference(NumRefs() - 1, object);
}

void Scene::clear() {
    // References are dropped while roots_ still lists them, and only then is the list emptied.
    DeleteAllRefsFromMe();
    roots_.clear();
}

MtlBase* Scene::rootMtlBase(int index) const { return asMtlBase(root(index)); }

ClassDesc2* Scene::findClass(const Class_ID& id, SClass_ID superClass) const {
    for (const PluginModule* m : modules_) {
        if (ClassDesc* d = m->find(id, superClass)) return static_cast<ClassDesc2*>(d);
    }
    return nullptr;
}

IOResult Scene::save(ISave& out) {
    std::map<ReferenceTarget*, int> index;
    std::vector<ReferenceTarget*> table;
    for (ReferenceTarget* root : roots_) collect(root, index, table);

    IOResult result = IO_OK;
    out.BeginChunk(kChunkScene);
    for (std::size_t e = 0; e < table.size() && result == IO_OK; ++e) {
        ReferenceTarget* object = table[e];
        Header h;
        const Class_ID id = object->ClassID();
        h.classA = id.PartA();
        h.classB = id.PartB();
        h.superClass = object->SuperClassFromDesc();
        // For parameter blocks the owner and block id are stored, because load recreates a block
        // from its owner's descriptor.
        if (h.superClass == PARAMETER_BLOCK2_SUPER_CLASS) {
            auto* block = static_cast<IParamBlock2*>(object);
            ClassDesc2* owner = block->GetDesc()->cd;
            if (owner) {
                h.ownerA = owner->InstanceClassID().PartA();
                h.ownerB = owner->InstanceClassID().PartB();
                h.ownerSuper = owner->SuperClassCode();
            }
            h.blockId = block->ID();
        }
        out.BeginChunk(kChunkEntry);
        out.BeginChunk(kChunkEntryHeader);
        // After the first failure the later steps are skipped, but each open chunk is still ended.
        result = put(out, h);
        out.EndChunk();
        if (result == IO_OK) {
            out.BeginChunk(kChunkEntryData);
            result = object->Save(&out);
            out.EndChunk();
        }
        if (result == IO_OK) {
            out.BeginChunk(kChunkEntryRefs);
            result = put(out, std::int32_t(object->NumRefs()));
            for (int r = 0; r < object->NumRefs() && result == IO_OK; ++r) {
                ReferenceTarget* target = object->GetReference(r);
                // Every non-null reference was reached by collect, so index already holds it.
                result = put(out, std::int32_t(target ? index[target] : -1));
            }
            out.EndChunk();
        }
        out.EndChunk();
    }
    if (result == IO_OK) {
        out.BeginChunk(kChunkRoots);
        result = put(out, std::int32_t(roots_.size()));
        for (ReferenceTarget* root : roots_) {
            if (result == IO_OK) result = put(out, std::int32_t(root ? index[root] : -1));
        }
        out.EndChunk();
    }
    out.EndChunk();
    return result;
}

IOResult Scene::load(ILoad& in, std::string& error) {
    struct Entry {
        ReferenceTarget* object = nullptr;
        std::vector<std::int32_t> refs;
    };
    std::vector<Entry> entries;
    std::vector<std::int32_t> roots;
    // Objects are deleted in reverse order of creation.
    auto fail = [&](const std::string& reason) {
        error = reason;
        // Nothing links the new objects yet: each goes on its own (with its own default blocks).
        for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
            if (it->object) it->object->DeleteThis();
        }
        return IO_ERROR;
    };

    if (in.OpenChunk() != IO_OK || in.CurChunkID() != kChunkScene) return fail("not a scene stream");
    IOResult open;
    while ((open = in.OpenChunk()) == IO_OK) {
        const USHORT chunk = in.CurChunkID();
        if (chunk == kChunkEntry) {
            Entry entry;
            // The entry is listed before it is read, so fail also deletes the object it creates.
            entries.push_back(entry);
            Entry& e = entries.back();
            IOResult part;
            while ((part = in.OpenChunk()) == IO_OK) {
                const USHORT id = in.CurChunkID();
                IOResult r = IO_OK;
                if (id == kChunkEntryHeader) {
                    // A second header would make a second object for the entry.
                    if (e.object != nullptr) {
                        // Two closes: the header chunk first, then the entry chunk around it.
                        in.CloseChunk();
                        in.CloseChunk();
                        return fail("an object entry with two headers");
                    }
                    Header h;
                    r = get(in, h);
                    if (r == IO_OK && h.superClass == PARAMETER_BLOCK2_SUPER_CLASS) {
                        ClassDesc2* owner = findClass(Class_ID(h.ownerA, h.ownerB), h.ownerSuper);
                        ParamBlockDesc2* desc = owner ? owner->GetParamBlockDescByID(static_cast<BlockID>(h.blockId)) : nullptr;
                        if (desc == nullptr) {
                            in.CloseChunk();
                            in.CloseChunk();
                            return fail("a parameter block of an unknown class");
                        }
                        // The block is made from its owner's descriptor, not from a class of its
                        // own.
                        e.object = CreateParameterBlock2(desc, nullptr);
                    } else if (r == IO_OK) {
                        ClassDesc2* desc = findClass(Class_ID(h.classA, h.classB), h.superClass);
                        e.object = desc ? asReferenceTarget(desc->CreateInstance(TRUE)) : nullptr;
                        if (e.object == nullptr) {
                            in.CloseChunk();
                            in.CloseChunk();
                            return fail("an object of an unknown class");
                        }
                    }
                } else if (id == kChunkEntryData) {
                    // A data chunk before the header has no object to load into and fails.
                    r = e.object ? e.object->Load(&in) : IO_ERROR;
                } else if (id == kChunkEntryRefs) {
                    std::int32_t count = 0;
                    r = get(in, count);
                    // Counts are limited to kMaxCount, so a damaged count fails before anything is
                    // read for it.
                    if (r == IO_OK && (count < 0 || count > kMaxCount)) r = IO_ERROR;
                    for (std::int32_t k = 0; k < count && r == IO_OK; ++k) {
                        std::int32_t target = -1;
                        r = get(in, target);
                        e.refs.push_back(target);
                    }
                }
                in.CloseChunk();
                if (r != IO_OK) {
                    in.CloseChunk();
                    return fail("a damaged object entry");
                }
            }
            in.CloseChunk();
            // Reading the entry's parts must end with IO_END. Any other result means the stream is
            // damaged.
            if (part != IO_END) return fail("a damaged object entry");
            if (e.object == nullptr) return fail("an object entry without header");
        } else if (chunk == kChunkRoots) {
            std::int32_t count = 0;
            IOResult r = get(in, count);
            if (r == IO_OK && (count < 0 || count > kMaxCount)) r = IO_ERROR;
            for (std::int32_t k = 0; k < count && r == IO_OK; ++k) {
                std::int32_t target = -1;
                r = get(in, target);
                roots.push_back(target);
            }
            in.CloseChunk();
            if (r != IO_OK) return fail("damaged roots");
        } else {
            // Chunks of any other id are skipped.
            in.CloseChunk();
        }
    }
    in.CloseChunk();
    if (open != IO_END) return fail("a damaged scene stream");
    const auto count = static_cast<std::int32_t>(entries.size());
    // -1 stands for no reference. Any other index must name an entry of this stream.
    auto validIndex = [count](std::int32_t i) { return i >= -1 && i < count; };
    for (const Entry& e : entries) {
        for (std::int32_t r : e.refs)
            if (!validIndex(r)) return fail("a reference to a missing object");
    }
    for (std::int32_t r : roots)
        if (!validIndex(r)) return fail("a root that is not in the stream");
    std::vector<std::vector<std::int32_t>> refs;
    for (const Entry& e : entries) refs.push_back(e.refs);
    if (hasCycle(refs)) return fail("a reference cycle");

    // Links are made only now, so that a failure above leaves nothing half connected. Setting a
    // reference sends no change message.
    clear();
    for (std::int32_t r : roots) add(r >= 0 ? entries[static_cast<std::size_t>(r)].object : nullptr);
    for (Entry& e : entries) {
        for (std::size_t k = 0; k < e.refs.size(); ++k) {
            const std::int32_t r = e.refs[k];
            // Reference slot k of each object receives its k-th stored entry, or null for -1.
            e.object->ReplaceReference(static_cast<int>(k), r >= 0 ? entries[static_cast<std::size_t>(r)].object : nullptr);
        }
    }
    // Objects nobody references go (a damaged stream may hold some). Deleting one only deletes
    // what it alone referenced, never another of them, so the list stays valid.
    std::vector<ReferenceTarget*> orphans;
    for (Entry& e : entries) {
        // An object with no dependents is neither a root nor referenced by any entry.
        if (e.object->DependentCount() == 0) orphans.push_back(e.object);
    }
    for (ReferenceTarget* orphan : orphans) orphan->DeleteThis();
    return IO_OK;
}

std::vector<std::uint8_t> Scene::saveToBytes(IOResult& result) {
    MemorySave out;
    // The stream is written to memory, and the bytes are returned even when result reports a
    // failure.
    result = save(out);
    return out.bytes();
}

IOResult Scene::loadFromBytes(const std::vector<std::uint8_t>& bytes, std::string& error) {
    // The bytes are read from memory by the same load, with the same checks.
    MemoryLoad in(bytes);
    return load(in, error);
}

} // namespace maxhost
