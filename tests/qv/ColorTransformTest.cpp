/*
 * Checks the qv colour transforms, which map pixels of inputChannels floats to outputChannels
 * floats. The kinds are an n-channel identity, a 3 x 3 trichromatic matrix and a generic matrix of
 * any shape, each applied as row vector times matrix over strided ranges. Factory functions choose
 * among these kinds. apply reads whole input pixels and writes output pixels at their own stride.
 * inverse and concatenate take the shared pointer owning the object as self, so they can return
 * that very pointer or null. Kinds are told apart by dynamic_cast, and results are compared with a
 * plain reference product of each matrix.
 */
#include <qv/ColorTransform.h>

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using qv::ColorTransform;
using qv::RowMatrix;
using qv::StridedRange;
using TransformPtr = std::shared_ptr<ColorTransform>;

// Prefills output buffers so any float a transform leaves untouched stays recognisable.
constexpr float kSentinel = -777.0f;
const float kRotation[9] = {0.6f, 0.3f, 0.1f, 0.2f, 0.7f, 0.1f, 0.05f, 0.15f, 0.8f};

// Recognises each kind by dynamic_cast, so a subclass also counts as its base kind.
bool isIdentity(const TransformPtr& t) { return dynamic_cast<const qv::IdentityColorTransform*>(t.get()) != nullptr; }
bool isTrichromatic(const TransformPtr& t) {
    return dynamic_cast<const qv::TrichromaticColorTransform*>(t.get()) != nullptr;
}
bool isGeneric(const TransformPtr& t) {
    return dynamic_cast<const qv::GenericMatrixColorTransform*>(t.get()) != nullptr;
}

// Casts to a reference, so a transform that is not a MatrixColorTransform throws std::bad_cast;
// the tests also call it on identities and expect an identity matrix back.
RowMatrix matrixOf(const TransformPtr& t) { return dynamic_cast<const qv::MatrixColorTransform&>(*t).matrix(); }

// A fixed seed makes the values reproducible: the same shape and seed give an equal matrix, which
// some cases use to predict a product.
RowMatrix randomMatrix(Eigen::Index rows, Eigen::Index cols, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    RowMatrix m(rows, cols);
    for (Eigen::Index i = 0; i < m.size(); ++i) m.data()[i] = dist(rng);
    return m;
}

TransformPtr identity(std::size_t n) { return std::make_shared<qv::IdentityColorTransform>(n); }
TransformPtr trichromatic(const float m[9]) { return std::make_shared<qv::TrichromaticColorTransform>(m); }
TransformPtr generic(const RowMatrix& m) { return std::make_shared<qv::GenericMatrixColorTransform>(m); }

StridedRange rangeOf(std::vector<float>& values, std::uint64_t stride) {
    // Holds the first float, the pixel stride in floats and the end pointer; output ranges in
    // these tests pass a null end.
    return {values.data(), stride, values.data() + values.size()};
}

// Applies t pixel by pixel with a plain row-times-matrix product.
std::vector<float> reference(const TransformPtr& t, const std::vector<float>& in, std::size_t pixels) {
    // Input pixels are packed at m.rows() floats and output at m.cols(), so out[p][j] is the sum
    // over k of in[p][k] times m(k, j).
    const RowMatrix m = matrixOf(t);
    std::vector<float> out(pixels * m.cols());
    for (std::size_t p = 0; p < pixels; ++p)
        for (Eigen::Index j = 0; j < m.cols(); ++j) {
            float sum = 0.0f;
            for (Eigen::Index k = 0; k < m.rows(); ++k) sum += in[p * m.rows() + k] * m(k, j);
            out[p * m.cols() + j] = sum;
        }
    return out;
}

void expectAllNear(const std::vector<float>& actual, const std::vector<float>& expected, float tolerance) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << "index " << i;
}

TEST(MakeMatrixColorTransform, IdentityWithinSinglePrecisionTolerance) {
    struct Case {
        int index;
        float value;
        bool identity;
        const char* reason;
    };
    // The cases place the identity tolerance at 1e-5 per element: deviations of 0.5e-5 and 0.9e-5
    // pass, 2e-5 fails on or off the diagonal.
    const Case cases[] = {
        {0, 1.0f, true, "exact identity"},
        {4, 1.0f + 0.5e-5f, true, "diagonal off by half the tolerance"},
        {1, 0.9e-5f, true, "off-diagonal at nine tenths of the tolerance"},
        {1, 2e-5f, false, "off-diagonal at twice the tolerance"},
        {8, 1.0f - 2e-5f, false, "diagonal off by twice the tolerance"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        float m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        m[c.index] = c.value;
        const TransformPtr t = qv::makeMatrixColorTransform(m);
        EXPECT_EQ(isIdentity(t), c.identity);
        // A 3 x 3 input that is not the identity must become trichromatic, never generic.
        EXPECT_EQ(isTrichromatic(t), !c.identity);
        EXPECT_EQ(t->inputChannels(), 3u);
    }
    // Both small deviations at once still count as the identity.
    const float nearly[9] = {1.0f + 0.5e-5f, 0.9e-5f, 0, 0, 1, 0, 0, 0, 1};
    EXPECT_TRUE(isIdentity(qv::makeMatrixColorTransform(nearly)));
}

TEST(ToMatrix3x3, WritesOnlyWhatIsThreeByThree) {
    struct Case {
        TransformPtr transform;
        bool result;
        bool writes;
        std::vector<float> written;
        const char* reason;
    };
    const std::vector<float> unit = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    RowMatrix threeByThree(3, 3);
    threeByThree << 1, 2, 3, 4, 5, 6, 7, 8, 9;
    const Case cases[] = {
        {identity(3), true, true, unit, "3-channel identity"},
        {identity(4), false, true, unit, "a 4-channel identity writes the 3 x 3 identity yet answers false"},
        {trichromatic(kRotation), true, true, std::vector<float>(kRotation, kRotation + 9), "its own values"},
        {generic(threeByThree), true, true, {1, 2, 3, 4, 5, 6, 7, 8, 9}, "a square generic of three"},
        {generic(randomMatrix(3, 4, 1)), false, false, {}, "a 3 x 4 generic writes nothing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        std::vector<float> out(9, kSentinel);
        // The buffer starts as nine sentinels, so a transform that writes nothing leaves it
        // unchanged, while one answering false may still have written.
        EXPECT_EQ(c.transform->toMatrix3x3(out.data()), c.result);
        EXPECT_EQ(out, c.writes ? c.written : std::vector<float>(9, kSentinel));
    }
}

TEST(Apply, StridesTooSmallForTheirSideAreRefusedBeforeWriting) {
    struct Case {
        TransformPtr transform;
        std::uint64_t inStride;
        std::uint64_t outStride;
        const char* reason;
    };
    const Case cases[] = {
        {identity(3), 2, 3, "identity input"},
        {identity(3), 3, 2, "identity output"},
        {identity(3), 0, 3, "zero stride would never advance"},
        {trichromatic(kRotation), 2, 3, "trichromatic input"},
        {trichromatic(kRotation), 3, 2, "trichromatic output"},
        {generic(randomMatrix(31, 3, 2)), 30, 3, "spectral input shorter than its 31 bands"},
        {generic(randomMatrix(31, 3, 2)), 31, 2, "RGB output shorter than 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        // Sixty-two floats cover two pixels of the 31-band cases, so a stride accepted by mistake
        // would have real memory to read and write.
        std::vector<float> in(62, 1.0f);
        std::vector<float> out(62, kSentinel);
        try {
            // The output carries no end pointer; the input range alone sets how many pixels are
            // written.
            c.transform->apply(rangeOf(in, c.inStride), {out.data(), c.outStride, nullptr});
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "Stride of given range is too small");
        }
        // The output must still be all sentinels, so both strides are checked before the first
        // write.
        EXPECT_EQ(out, std::vector<float>(62, kSentinel));
    }
}

TEST(Apply, IdentityCopiesChannelsAndLeavesPaddingAlone) {
    std::vector<float> in = {1, 2, 3, 9, 4, 5, 6, 9};
    std::vector<float> out(8, kSentinel);
    // Stride 4 with three channels makes the fourth float of each pixel padding: read as 9 on
    // input and left as sentinel on output.
    identity(3)->apply(rangeOf(in, 4), {out.data(), 4, nullptr});
    EXPECT_EQ(out, (std::vector<float>{1, 2, 3, kSentinel, 4, 5, 6, kSentinel}));

    // Equal strides of exactly n: one block copy, even shifted within one buffer.
    std::vector<float> buffer = {0, 0, 0, 1, 2, 3, 4, 5, 6};
    // Source floats 3 to 8 and destination 0 to 5 overlap at 3 to 5; the expected result holds
    // only if those are read before being overwritten.
    identity(3)->apply({buffer.data() + 3, 3, buffer.data() + 9}, {buffer.data(), 3, nullptr});
    EXPECT_EQ((std::vector<float>(buffer.begin(), buffer.begin() + 6)), (std::vector<float>{1, 2, 3, 4, 5, 6}));

    // In and out the same: nothing to do.
    std::vector<float> same = {7, 8, 9};
    identity(3)->apply(rangeOf(same, 3), rangeOf(same, 3));
    EXPECT_EQ(same, (std::vector<float>{7, 8, 9}));
}

TEST(Apply, TrichromaticIsARowTimesTheMatrixAndWorksInPlace) {
    std::vector<float> in = {1, 0, 0, 0, 1, 0, 0.5f, 0.25f, 2};
    std::vector<float> out(9, kSentinel);
    const TransformPtr t = trichromatic(kRotation);
    // Input {1, 0, 0} selects row 0 of kRotation and {0, 1, 0} row 1, so the first two output
    // pixels equal those rows exactly.
    t->apply(rangeOf(in, 3), {out.data(), 3, nullptr});
    EXPECT_EQ((std::vector<float>(out.begin(), out.begin() + 3)), (std::vector<float>{0.6f, 0.3f, 0.1f}));
    EXPECT_EQ((std::vector<float>(out.begin() + 3, out.begin() + 6)), (std::vector<float>{0.2f, 0.7f, 0.1f}));
    expectAllNear(out, reference(t, in, 3), 1e-6f);

    std::vector<float> inPlace = in;
    // Every channel of a pixel feeds each output channel, so the in-place result matches out only
    // if each pixel is read whole before any of it is written.
    t->apply(rangeOf(inPlace, 3), rangeOf(inPlace, 3));
    EXPECT_EQ(inPlace, out);
}

TEST(Apply, GenericMapsSpectralBandsAndWorksInPlace) {
    const TransformPtr t = generic(randomMatrix(31, 3, 3));
    const std::size_t pixels = 4;
    // Four pixels of 31 bands, drawn as one 1 x 124 matrix and copied out in storage order.
    const RowMatrix values = randomMatrix(1, 31 * pixels, 4);
    std::vector<float> in(values.data(), values.data() + values.size());

    std::vector<float> out(3 * pixels, kSentinel);
    t->apply(rangeOf(in, 31), {out.data(), 3, nullptr});
    expectAllNear(out, reference(t, in, pixels), 1e-5f);

    // In place: each pixel's first three floats receive its RGB, the rest stay.
    std::vector<float> inPlace = in;
    // Both sides use stride 31, so each pixel's outputs land on its own first three floats.
    t->apply(rangeOf(inPlace, 31), rangeOf(inPlace, 31));
    for (std::size_t p = 0; p < pixels; ++p) {
        for (std::size_t j = 0; j < 3; ++j) EXPECT_EQ(inPlace[p * 31 + j], out[p * 3 + j]);
        EXPECT_EQ(inPlace[p * 31 + 3], in[p * 31 + 3]);
    }
}

TEST(Apply, OnlyWholePixelsOfTheInputRangeAreRead) {
    struct Case {
        TransformPtr transform;
        std::size_t floats;
        std::size_t expectedPixels;
        const char* reason;
    };
    const Case cases[] = {
        {identity(3), 0, 0, "empty range"},
        {identity(3), 7, 2, "a cut-short last pixel is not read"},
        {trichromatic(kRotation), 8, 2, "likewise for a matrix"},
        {generic(randomMatrix(2, 1, 5)), 5, 2, "likewise for a generic matrix"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        const std::size_t inCh = c.transform->inputChannels();
        const std::size_t outCh = c.transform->outputChannels();
        // One extra float keeps storage nonempty when floats is 0 and lies past the range end,
        // where no read may reach.
        std::vector<float> storage(c.floats + 1, 1.0f);
        std::vector<float> out(4 * outCh, kSentinel);
        // Pixels are floats divided by input channels, rounded down: 7 floats of 3 channels make 2
        // pixels, 5 floats of 2 channels make 2, and 0 floats none.
        c.transform->apply({storage.data(), inCh, storage.data() + c.floats}, {out.data(), outCh, nullptr});
        // Exactly the first expectedPixels times outCh output floats change; the rest of the room
        // for four pixels keeps the sentinel.
        for (std::size_t i = 0; i < out.size(); ++i)
            EXPECT_EQ(out[i] != kSentinel, i < c.expectedPixels * outCh) << "output float " << i;
    }
}

TEST(Inverse, OfEachKind) {
    // Row 1 is twice row 0, so the determinant is 0.
    const float singular[9] = {1, 2, 3, 2, 4, 6, 0, 1, 1};
    RowMatrix rankDeficient(2, 2);
    // The second row is twice the first, giving rank 1.
    rankDeficient << 1, 2, 2, 4;
    struct Case {
        TransformPtr transform;
        bool invertible;
        const char* reason;
    };
    const Case cases[] = {
        {trichromatic(kRotation), true, "invertible 3 x 3"},
        {trichromatic(singular), false, "zero determinant"},
        {generic(randomMatrix(5, 5, 6)), true, "square generic of full rank"},
        {generic(rankDeficient), false, "square generic of lower rank"},
        {generic(randomMatrix(31, 3, 7)), false, "a non-square matrix has no inverse"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        // The transform passes its own owning pointer as self.
        const TransformPtr inverse = c.transform->inverse(c.transform);
        ASSERT_EQ(inverse != nullptr, c.invertible);
        if (!inverse) continue;
        // Matrix times inverse must be the identity to within 1e-4 per element.
        const RowMatrix product = matrixOf(c.transform) * matrixOf(inverse);
        EXPECT_TRUE(product.isIdentity(1e-4f)) << product;
    }

    const TransformPtr unit = identity(3);
    EXPECT_EQ(unit->inverse(unit), unit); // the very pointer passed as self
}

// Failures of these operations are a null result, and a self that does not own the object is
// one: an identity would otherwise hand back a pointer to some other transform.
TEST(InverseAndConcatenate, ForeignOrEmptySelfGivesNull) {
    const struct {
        TransformPtr transform;
        TransformPtr other;
        TransformPtr next;
        const char* reason;
    } cases[] = {
        {identity(3), identity(3), trichromatic(kRotation), "identity: self is returned as is"},
        {trichromatic(kRotation), trichromatic(kRotation), trichromatic(kRotation), "trichromatic"},
        {generic(randomMatrix(3, 3, 21)), generic(randomMatrix(3, 3, 21)), identity(3), "generic"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        for (const TransformPtr& self : {c.other, TransformPtr()}) {
            // Starting from a non-null value makes a null result visible instead of left over from
            // default construction.
            TransformPtr inverse = c.other;
            EXPECT_NO_THROW(inverse = c.transform->inverse(self));
            EXPECT_EQ(inverse, nullptr);
            TransformPtr chained = c.other;
            EXPECT_NO_THROW(chained = c.transform->concatenate(self, c.next));
            EXPECT_EQ(chained, nullptr);
        }
        EXPECT_NE(c.transform->inverse(c.transform), nullptr) << "the owner still works";
        EXPECT_NE(c.transform->concatenate(c.transform, c.next), nullptr);
    }
}

TEST(Concatenate, ChainsWhenChannelCountsMatch) {
    const TransformPtr tri = trichromatic(kRotation);
    const TransformPtr unit3 = identity(3);
    const TransformPtr spectral = generic(randomMatrix(31, 3, 8));
    struct Case {
        TransformPtr first;
        TransformPtr next;
        const char* expected; // "null", "self", "next", "trichromatic" or "generic"
        Eigen::Index rows, cols;
        const char* reason;
    };
    // An identity first returns next itself and a trailing identity returns first; otherwise
    // output and input counts must match or the result is null, and a 3 x 3 product becomes
    // trichromatic even when next was generic.
    const Case cases[] = {
        {unit3, generic(randomMatrix(4, 2, 9)), "null", 0, 0, "identity of 3 before 4 inputs"},
        {unit3, tri, "next", 3, 3, "identity before anything of its width is that thing"},
        {tri, unit3, "self", 3, 3, "a trailing identity changes nothing"},
        {tri, identity(4), "null", 0, 0, "identity of the wrong width"},
        {tri, trichromatic(kRotation), "trichromatic", 3, 3, "3 x 3 times 3 x 3"},
        {tri, generic(randomMatrix(3, 3, 10)), "trichromatic", 3, 3, "a square generic of three acts as 3 x 3"},
        {tri, generic(randomMatrix(3, 5, 11)), "generic", 3, 5, "3 x 3 times 3 x 5"},
        {tri, generic(randomMatrix(4, 5, 12)), "null", 0, 0, "3 outputs into 4 inputs"},
        {spectral, tri, "generic", 31, 3, "spectral then RGB to RGB"},
        {spectral, unit3, "self", 31, 3, "generic with a trailing identity"},
        {spectral, identity(4), "null", 0, 0, "generic into an identity of the wrong width"},
        {spectral, generic(randomMatrix(4, 2, 13)), "null", 0, 0, "generic into the wrong input count"},
        {tri, nullptr, "null", 0, 0, "nothing to chain to"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        const TransformPtr chained = c.first->concatenate(c.first, c.next);
        const std::string kind = c.expected;
        if (kind == "null") {
            EXPECT_EQ(chained, nullptr);
            continue;
        }
        ASSERT_NE(chained, nullptr);
        // Pointer equality tells a returned operand apart from a newly built transform.
        EXPECT_EQ(chained == c.first, kind == "self");
        EXPECT_EQ(chained == c.next, kind == "next");
        if (kind == "trichromatic" || kind == "generic") {
            EXPECT_EQ(isTrichromatic(chained), kind == "trichromatic");
            EXPECT_EQ(isGeneric(chained), kind == "generic");
        }
        EXPECT_EQ(chained->inputChannels(), static_cast<std::size_t>(c.rows));
        EXPECT_EQ(chained->outputChannels(), static_cast<std::size_t>(c.cols));
        // With row vectors, applying first and then next is the product first times next in that
        // order.
        const RowMatrix expected = matrixOf(c.first) * matrixOf(c.next);
        EXPECT_TRUE(matrixOf(chained).isApprox(expected, 1e-5f));
    }
}

TEST(Concatenate, AppliesLikeTheTwoTransformsInTurn) {
    const TransformPtr first = generic(randomMatrix(31, 3, 14));
    const TransformPtr second = trichromatic(kRotation);
    const TransformPtr chained = first->concatenate(first, second);
    ASSERT_NE(chained, nullptr);

    // Three pixels of 31 bands.
    const RowMatrix bands = randomMatrix(1, 31 * 3, 15);
    std::vector<float> in(bands.data(), bands.data() + bands.size());
    std::vector<float> step(9), twoSteps(9), oneStep(9);
    first->apply(rangeOf(in, 31), {step.data(), 3, nullptr});
    second->apply(rangeOf(step, 3), {twoSteps.data(), 3, nullptr});
    chained->apply(rangeOf(in, 31), {oneStep.data(), 3, nullptr});
    // Two passes through a three-float intermediate must agree with one pass of the chained matrix
    // within 1e-5.
    expectAllNear(oneStep, twoSteps, 1e-5f);
}

TEST(MakeGenericColorTransform, AppliesTheMatrixThenNext) {
    const RowMatrix d = randomMatrix(31, 3, 16);
    const TransformPtr tri = trichromatic(kRotation);
    struct Case {
        TransformPtr next;
        bool made;
        RowMatrix expected;
        const char* reason;
    };
    // Each expected matrix is d times the matrix of next, the generic next being rebuilt from seed
    // 17 to get equal values; a next whose input count differs from d's three columns gives null.
    const Case cases[] = {
        {tri, true, d * matrixOf(tri), "the product with the 3 x 3 matrix"},
        {identity(3), true, d, "an identity next leaves d"},
        {nullptr, true, d, "no next leaves d"},
        {generic(randomMatrix(3, 2, 17)), true, d * randomMatrix(3, 2, 17), "a generic next"},
        {identity(4), false, RowMatrix(), "next takes 4 channels, d gives 3"},
        {generic(randomMatrix(5, 3, 18)), false, RowMatrix(), "next takes 5 channels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        const TransformPtr made = qv::makeGenericColorTransform(d, c.next);
        ASSERT_EQ(made != nullptr, c.made);
        if (!made) continue;
        // The result stays generic even with a 3 x 3 next, since d's 31 rows keep it non-square.
        EXPECT_TRUE(isGeneric(made));
        EXPECT_TRUE(matrixOf(made).isApprox(c.expected, 1e-6f));
    }
    // A matrix with no rows gives null from the factory, while the constructors below throw for
    // zero channels.
    EXPECT_EQ(qv::makeGenericColorTransform(RowMatrix(0, 3), nullptr), nullptr);
}

TEST(Construction, TransformsWithoutChannelsAreRefused) {
    EXPECT_THROW(qv::IdentityColorTransform(0), std::invalid_argument);
    EXPECT_THROW(qv::GenericMatrixColorTransform(RowMatrix(3, 0)), std::invalid_argument);
    // An identity of n channels reports the n x n identity as its matrix.
    EXPECT_EQ(matrixOf(identity(4)), RowMatrix::Identity(4, 4));
}

} // namespace
