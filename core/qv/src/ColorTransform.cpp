#include <qv/ColorTransform.h>

#include <memory>
#include <utility>

namespace qv {
namespace {

// Returning self must return this very object; with a foreign or empty owner there is no
// transform to answer with.
bool ownedBy(const std::shared_ptr<const ColorTransform>& self, const ColorTransform* object) {
    return self.get() == object;
}

} // namespace

bool ColorTransform::toMatrix3x3(float[9]) const {
    return false;
}

std::shared_ptr<ColorTransform> MatrixColorTransform::inverse(std::shared_ptr<const ColorTransform> self) const {
    if (!ownedBy(self, this)) return nullptr;
    return invertMatrix(std::move(self));
}

std::shared_ptr<ColorTransform> MatrixColorTransform::concatenate(std::shared_ptr<const ColorTransform> self,
                                                                  const std::shared_ptr<ColorTransform>& next) const {
    if (!ownedBy(self, this)) return nullptr;
    return concatenateMatrix(std::move(self), next);
}

} // namespace qv
