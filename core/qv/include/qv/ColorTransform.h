#pragma once

#include <qv/RowMatrix.h>
#include <qv/StridedRange.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace qv {

// Maps pixels of inputChannels() values to pixels of outputChannels() values. Transforms are
// immutable and shared through std::shared_ptr; operations that cannot produce a transform return
// null. `self` is the shared pointer that owns the object called (an operation may return it).
class ColorTransform {
public:
    virtual ~ColorTransform() = default;
    virtual std::size_t inputChannels() const = 0;
    virtual std::size_t outputChannels() const = 0;
    // Throws std::runtime_error "Stride of given range is too small" when a stride cannot hold a
    // pixel of its side, before writing anything.
    virtual void apply(const StridedRange& in, const StridedRange& out) const = 0;
    // Writes a 3 x 3 matrix (row by row) and returns true when the transform is one.
    virtual bool toMatrix3x3(float out[9]) const;
    virtual std::shared_ptr<ColorTransform> inverse(std::shared_ptr<const ColorTransform> self) const = 0;
    // The transform that applies this one, then next.
    virtual std::shared_ptr<ColorTransform> concatenate(std::shared_ptr<const ColorTransform> self,
                                                        const std::shared_ptr<ColorTransform>& next) const = 0;

protected:
    ColorTransform() = default;
    ColorTransform(const ColorTransform&) = default;
    ColorTransform& operator=(const ColorTransform&) = default;
};

// A transform that is a matrix in the row-vector convention (inputChannels() x outputChannels()).
class MatrixColorTransform : public ColorTransform {
public:
    // Null when self does not own this object.
    std::shared_ptr<ColorTransform> inverse(std::shared_ptr<const ColorTransform> self) const final;
    std::shared_ptr<ColorTransform> concatenate(std::shared_ptr<const ColorTransform> self,
                                                const std::shared_ptr<ColorTransform>& next) const final;

    virtual RowMatrix matrix() const = 0;

protected:
    virtual std::shared_ptr<ColorTransform> invertMatrix(std::shared_ptr<const ColorTransform> self) const = 0;
    virtual std::shared_ptr<ColorTransform> concatenateMatrix(std::shared_ptr<const ColorTransform> self,
                                                              const std::shared_ptr<ColorTransform>& next) const = 0;
};

// Copies n channels unchanged.
class IdentityColorTransform final : public MatrixColorTransform {
public:
    // Throws std::invalid_argument for 0 channels.
    explicit IdentityColorTransform(std::size_t channels);

    std::size_t inputChannels() const override { return channels_; }
    std::size_t outputChannels() const override { return channels_; }
    void apply(const StridedRange& in, const StridedRange& out) const override;
    // Always writes the 3 x 3 identity; true only for 3 channels.
    bool toMatrix3x3(float out[9]) const override;
    RowMatrix matrix() const override;

protected:
    std::shared_ptr<ColorTransform> invertMatrix(std::shared_ptr<const ColorTransform> self) const override;
    std::shared_ptr<ColorTransform> concatenateMatrix(std::shared_ptr<const ColorTransform> self,
                                                      const std::shared_ptr<ColorTransform>& next) const override;

private:
    std::uint64_t channels_;
};

// RGB to RGB by a 3 x 3 matrix; applying it in place is allowed.
class TrichromaticColorTransform final : public MatrixColorTransform {
public:
    explicit TrichromaticColorTransform(const float m[9]);

    std::size_t inputChannels() const override { return 3; }
    std::size_t outputChannels() const override { return 3; }
    void apply(const StridedRange& in, const StridedRange& out) const override;
    bool toMatrix3x3(float out[9]) const override;
    RowMatrix matrix() const override;

protected:
    std::shared_ptr<ColorTransform> invertMatrix(std::shared_ptr<const ColorTransform> self) const override;
    std::shared_ptr<ColorTransform> concatenateMatrix(std::shared_ptr<const ColorTransform> self,
                                                      const std::shared_ptr<ColorTransform>& next) const override;

private:
    std::array<float, 9> m_;
};

// r inputs to c outputs by an r x c matrix (e.g. spectral bands to RGB); applying it in place is allowed.
class GenericMatrixColorTransform final : public MatrixColorTransform {
public:
    // Throws std::invalid_argument for a matrix without rows or columns.
    explicit GenericMatrixColorTransform(RowMatrix m);

    std::size_t inputChannels() const override { return static_cast<std::size_t>(m_.rows()); }
    std::size_t outputChannels() const override { return static_cast<std::size_t>(m_.cols()); }
    void apply(const StridedRange& in, const StridedRange& out) const override;
    bool toMatrix3x3(float out[9]) const override;
    RowMatrix matrix() const override { return m_; }

protected:
    std::shared_ptr<ColorTransform> invertMatrix(std::shared_ptr<const ColorTransform> self) const override;
    std::shared_ptr<ColorTransform> concatenateMatrix(std::shared_ptr<const ColorTransform> self,
                                                      const std::shared_ptr<ColorTransform>& next) const override;

private:
    RowMatrix m_;
};

// A 3-channel identity when m (row by row) is the identity within single-precision tolerance
// (diagonal |a - 1| <= 1e-5 * min(|a|, 1), elsewhere |a| <= 1e-5), else a trichromatic transform.
std::shared_ptr<ColorTransform> makeMatrixColorTransform(const float m[9]);

// The transform that applies d, then next (next may be null). Null when d is empty or next's input
// count differs from d's column count.
std::shared_ptr<ColorTransform> makeGenericColorTransform(const RowMatrix& d, const std::shared_ptr<ColorTransform>& next);

} // namespace qv
