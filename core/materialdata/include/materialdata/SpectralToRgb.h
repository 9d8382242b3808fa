// Conversion of 31 spectral bands (400 to 700 nm, 10 nm apart) to linear RGB of a colour space.
#pragma once

#include <qv/RowMatrix.h>

#include <string>

// The band weights: a row of 31 band values times this 31 × 3 matrix gives linear RGB of
// "Rec709,E". Each column sums to about 1, so a flat spectrum of 1 gives about (1, 1, 1).
const qv::RowMatrix& spectralBandWeights();

// The 31 × 3 matrix from bands to linear RGB of `colorSpace` (a name that parseColorSpace
// accepts): the band weights, then the "Rec709,E" to `colorSpace` conversion. Throws the
// parser's std::runtime_error for an unknown name.
qv::RowMatrix buildSpectralToRgb(const std::string& colorSpace);
