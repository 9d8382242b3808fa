#include <qv/ImageView.h>

namespace qv {

template class ImageView<double, float>;

} // namespace qv
