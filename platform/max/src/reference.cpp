/*
 * Keeps the links between reference makers and targets: a maker records the target it holds at
 * each index, and each target lists the makers that depend on it. When a target's last dependent
 * lets go, the target deletes itself through DeleteThis. A target being destroyed tells each
 * dependent and makes it forget every index that points at it. NotifyDependents sends change
 * messages to dependents and, through makers that are also targets, on to theirs. RemapDir caches
 * clones so that a shared target is cloned only once.
 */
#include <maxsdk/reference.h>

#include <algorithm>

namespace {

// Messages passed on through chains of dependents stop here: a reference cycle must not recurse
// without end.
constexpr int kMaxNotifyDepth = 64;
// Counted per thread, so nested notifications on one thread share the depth limit while other
// threads start from zero.
thread_local int notifyDepth = 0;

void removeOne(std::vector<ReferenceMaker*>& list, ReferenceMaker* maker) {
    auto it = std::find(list.begin(), list.end(), maker);
    if (it != list.end()) list.erase(it);
}

} // namespace

Animatable::~Animatable() = default;

void* Animatable::GetProperty(ULONG id) const {
    auto it = properties_.find(id);
    return it == properties_.end() ? nullptr : it->second;
}

void Animatable::SetProperty(ULONG id, void* value) { properties_[id] = value; }

ReferenceMaker::~ReferenceMaker() { DeleteAllRefsFromMe(); }

// The new target is linked and given to SetReference before the old one is unlinked, so if the old
// target deletes itself, the maker already points elsewhere. Setting the same target again only
// repeats SetReference. Each held index adds one entry to dependents_, so a maker holding one
// target at two indices is listed twice.
RefResult ReferenceMaker::ReplaceReference(int index, ReferenceTarget* target) {
    ReferenceTarget* old = nullptr;
    if (auto it = held_.find(index); it != held_.end()) old = it->second;
    if (old == target) {
        SetReference(index, target);
        return REF_SUCCEED;
    }
    if (target) target->dependents_.push_back(this);
    SetReference(index, target);
    if (target) {
        held_[index] = target;
    } else {
        held_.erase(index);
    }
    if (old) {
        removeOne(old->dependents_, this);
        if (old->dependents_.empty()) old->DeleteThis();
    }
    return REF_SUCCEED;
}

// The map is swapped out first, so anything running while targets delete themselves sees an empty
// held_. SetReference is not called here, so the maker's own pointers stay as they are.
void ReferenceMaker::DeleteAllRefsFromMe() {
    std::map<int, ReferenceTarget*> held;
    held.swap(held_);
    for (auto& entry : held) {
        ReferenceTarget* target = entry.second;
        removeOne(target->dependents_, this);
        if (target->dependents_.empty()) target->DeleteThis();
    }
}

// Clears every index that holds the target, but leaves the target's dependent list to the caller.
void ReferenceMaker::forgetTarget(ReferenceTarget* target) {
    for (auto it = held_.begin(); it != held_.end();) {
        if (it->second == target) {
            const int index = it->first;
            it = held_.erase(it);
            SetReference(index, nullptr);
        } else {
            ++it;
        }
    }
}

ReferenceTarget::~ReferenceTarget() {
    // Dependents drop this target before it goes; it is no longer theirs to delete.
    std::vector<ReferenceMaker*> dependents;
    // Swapped out first, so forgetTarget and any calls from OnReferenceChanged see a target with
    // no dependents.
    dependents.swap(dependents_);
    for (ReferenceMaker* maker : dependents) {
        PartID part = PART_ALL;
        maker->OnReferenceChanged(FOREVER, this, part, REFMSG_TARGET_DELETED);
        maker->forgetTarget(this);
    }
}

void ReferenceTarget::BaseClone(ReferenceTarget*, ReferenceTarget*, RemapDir& remap) { ++remap.baseClones_; }

// Each nested call adds one level, and past 64 levels messages are dropped silently. Only
// REFMSG_CHANGE messages that a dependent accepts travel further, with whatever part the dependent
// may have rewritten.
void ReferenceTarget::NotifyDependents(const Interval& changeInterval, PartID part, RefMessage message) {
    if (notifyDepth >= kMaxNotifyDepth) return;
    ++notifyDepth;
    // A copy is iterated because the handlers may change dependents_.
    const std::vector<ReferenceMaker*> dependents = dependents_;
    for (ReferenceMaker* maker : dependents) {
        // A dependent may have dropped this target while an earlier one was told.
        if (std::find(dependents_.begin(), dependents_.end(), maker) == dependents_.end()) continue;
        PartID p = part;
        const RefResult result = maker->OnReferenceChanged(changeInterval, this, p, message);
        if (result == REF_SUCCEED && message == REFMSG_CHANGE) {
            if (ReferenceTarget* passOn = maker->asTarget_) passOn->NotifyDependents(changeInterval, p, message);
        }
    }
    --notifyDepth;
}

// Clones each source at most once per RemapDir; a Clone that returns null is not cached, so it is
// tried again on the next request.
ReferenceTarget* RemapDir::CloneRef(ReferenceTarget* from) {
    if (from == nullptr) return nullptr;
    if (ReferenceTarget* known = FindMapping(from)) return known;
    ReferenceTarget* copy = from->Clone(*this);
    if (copy) clones_[from] = copy;
    return copy;
}

ReferenceTarget* RemapDir::FindMapping(ReferenceTarget* from) const {
    auto it = clones_.find(from);
    return it == clones_.end() ? nullptr : it->second;
}
