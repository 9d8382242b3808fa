// Points, colours and the 4x3 transform of the SDK (row vectors: p * M).
#pragma once


class Point3 {
public:
    float x = 0.0f, y = 0.0f, z = 0.0f;
    constexpr Point3() = default;
    constexpr Point3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    // Any index other than 0 or 1 selects z, so [2] and [7] both give z.
    float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
    Point3 operator+(const Point3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    Point3 operator-(const Point3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    Point3 operator*(float s) const { return {x * s, y * s, z * s}; }
    bool operator==(const Point3& o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator!=(const Point3& o) const { return !(*this == o); }
};

class Color {
public:
    float r = 0.0f, g = 0.0f, b = 0.0f;
    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_) : r(r_), g(g_), b(b_) {}
    void Black() { r = g = b = 0.0f; }
    bool operator==(const Color& o) const { return r == o.r && g == o.g && b == o.b; }
};

class AColor {
public:
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
    constexpr AColor() = default;
    constexpr AColor(float r_, float g_, float b_, float a_ = 1.0f) : r(r_), g(g_), b(b_), a(a_) {}
    // Alpha defaults to 1, so a Color converted without an alpha becomes opaque.
    AColor(const Color& c, float a_ = 1.0f) : r(c.r), g(c.g), b(c.b), a(a_) {}
    bool operator==(const AColor& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

// Rows 0..2 are the axes, row 3 the translation.
class Matrix3 {
public:
    // A new matrix starts as identity, so it maps every point to itself until rows are set.
    Matrix3() { IdentityMatrix(); }
    void IdentityMatrix() {
        rows_[0] = Point3(1, 0, 0);
        rows_[1] = Point3(0, 1, 0);
        rows_[2] = Point3(0, 0, 1);
        rows_[3] = Point3(0, 0, 0);
    }
    // The index is not checked; 0..2 are the axes and 3 is the translation.
    void SetRow(int i, const Point3& p) { rows_[i] = p; }
    const Point3& GetRow(int i) const { return rows_[i]; }
    void SetTrans(const Point3& p) { rows_[3] = p; }
    const Point3& GetTrans() const { return rows_[3]; }
    // Scales every row (translation included) component-wise: this = this * Scale(s).
    void Scale(const Point3& s) {
        // For example, s = (2,1,1) turns a translation of (3,4,0) into (6,4,0).
        for (Point3& r : rows_) r = Point3(r.x * s.x, r.y * s.y, r.z * s.z);
    }
    // The product applies this matrix first, then m. Axis rows are taken through m's axes only;
    // row 3 also gets m's translation. With identity axes, a translation of (1,0,0) times a
    // translation of (0,2,0) gives (1,2,0).
    Matrix3 operator*(const Matrix3& m) const {
        Matrix3 out;
        for (int i = 0; i < 4; ++i) {
            const Point3& r = rows_[i];
            Point3 v = m.rows_[0] * r.x + m.rows_[1] * r.y + m.rows_[2] * r.z;
            if (i == 3) v = v + m.rows_[3];
            out.rows_[i] = v;
        }
        return out;
    }
    // Components are compared exactly, so tiny float differences make matrices unequal.
    bool operator==(const Matrix3& m) const {
        for (int i = 0; i < 4; ++i)
            if (rows_[i] != m.rows_[i]) return false;
        return true;
    }

private:
    Point3 rows_[4];
};

inline Point3 operator*(const Point3& p, const Matrix3& m) {
    // The point is treated as a row vector with an implied w of 1. Identity axes with translation
    // (0,0,5) map (1,2,3) to (1,2,8).
    return m.GetRow(0) * p.x + m.GetRow(1) * p.y + m.GetRow(2) * p.z + m.GetRow(3);
}
