#pragma once

#include <Eigen/Core>

namespace qv {

// General colour matrices: rows belong to input channels, columns to output channels, so a pixel
// (a row of values) times the matrix gives the output pixel.
using RowMatrix = Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

} // namespace qv
