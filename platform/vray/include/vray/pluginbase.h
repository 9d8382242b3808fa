// The two roots of the plug-in side: an interface (identity operations) and a plug-in object
// that answers interface lookups. Virtual order is the renderer's.
#pragma once

#include <vray/ids.h>

#include <algorithm>
#include <vector>

namespace VUtils {

class PluginBase;

class PluginInterface {
public:
    virtual ~PluginInterface() = default;
    virtual InterfaceID interfaceId() const = 0;
    // The plug-in object this interface belongs to; null for free-standing interfaces.
    virtual PluginBase* owner() { return nullptr; }
    virtual const char* interfaceName() const = 0;
    // Lifetime is the owner's business: releasing an interface never frees it on its own.
    virtual void release() {}
};

class PluginBase {
public:
    virtual ~PluginBase() = default;
    // Default lookup: among the interfaces attached to this object.
    virtual PluginInterface* interfaceFor(InterfaceID id) {
        for (PluginInterface* i : attached_)
            if (i->interfaceId() == id) return i;
        return nullptr;
    }
    // Kept for the renderer's slot layout; it has no effect.
    virtual void reserved() {}
    virtual void attachInterface(PluginInterface* i) {
        if (i && std::find(attached_.begin(), attached_.end(), i) == attached_.end()) attached_.push_back(i);
    }
    virtual void detachInterface(PluginInterface* i) {
        attached_.erase(std::remove(attached_.begin(), attached_.end(), i), attached_.end());
    }

private:
    std::vector<PluginInterface*> attached_;
};

// Typed lookup helper: null when the object is null or lacks the interface. The id decides the
// type, as across module boundaries run-time type information cannot be relied on.
template <class T>
T* queryInterface(PluginBase* object, InterfaceID id) {
    return object ? static_cast<T*>(object->interfaceFor(id)) : nullptr;
}

} // namespace VUtils
