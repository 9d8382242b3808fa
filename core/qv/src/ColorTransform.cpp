#include <qv/ColorTransform.h>

#include <stdexcept>

namespace qv {
namespace {

void requireOwner(const std::shared_ptr<const ColorTransform>& self, const ColorTransform* object) {
    // Returning self must return this very object, so a foreign or empty owner is a caller error.
    if (self.get() != object) throw std::invalid_argument("self must be the shared pointer that owns the transform");
}

} // namespace

bool ColorTransform::toMatrix3x3(float[9]) const {
    return false;
}

std::shared_ptr<ColorTransform> MatrixColorTransform::inverse(std::shared_ptr<const ColorTransform> self) const {
    requireOwner(self, this);
    return invertMatrix(std::move(self));
}

std::shared_ptr<ColorTransform> MatrixColorTransform::concatenate(std::shared_ptr<const ColorTransform> self,
                                                                  const std::shared_ptr<ColorTransform>& next) const {
    requireOwner(self, this);
    return concatenateMatrix(std::move(self), next);
}

} // namespace qv
