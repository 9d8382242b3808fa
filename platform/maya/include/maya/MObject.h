// Handle to anything the application owns: nodes, attributes, data, the plug-in.
#pragma once

#include <memory>

namespace mayastandin {
struct ObjectImpl;
}

class MObject {
public:
    MObject() = default;
    explicit MObject(std::shared_ptr<mayastandin::ObjectImpl> impl) : impl_(std::move(impl)) {}

    bool isNull() const { return impl_ == nullptr; }
    bool operator==(const MObject& other) const { return impl_ == other.impl_; }
    bool operator!=(const MObject& other) const { return impl_ != other.impl_; }

    static const MObject kNullObj;

    // The stand-in's own object behind the handle.
    mayastandin::ObjectImpl* impl() const { return impl_.get(); }
    const std::shared_ptr<mayastandin::ObjectImpl>& shared() const { return impl_; }

private:
    std::shared_ptr<mayastandin::ObjectImpl> impl_;
};
