#include <qv/Texture.h>

#include <cmath>

namespace MARVESK::utils {

template <typename T>
void Texture<T>::lookup(float x, float y, float* out) const {
    // A non-finite position reads as position 0 of this lookup's own pixel units.
    if (!std::isfinite(x)) x = 0.0f;
    if (!std::isfinite(y)) y = 0.0f;
    this->sampleBilinear(x - 0.5f, y - 0.5f, out, true, true, this->channels(), 0);
}

template class Texture<float>;
template class Texture<unsigned char>;

} // namespace MARVESK::utils
