#pragma once

#include "platform/ui/AffineTransform.h"

#include <array>

namespace zorvane {

// A 4x4 layer transform in row-vector convention: translation sits in the last row (m41, m42, m43).
class Transform3D {
  public:
    constexpr Transform3D() = default;

    static constexpr Transform3D identity() { return {}; }
    static Transform3D translation(double x, double y, double z);
    static Transform3D scale(double x, double y, double z);
    // Rotation by `angle` radians about the axis (x, y, z); a zero axis gives the identity.
    static Transform3D rotation(double angle, double x, double y, double z);
    static Transform3D fromAffine(const AffineTransform& t);

    Transform3D translated(double x, double y, double z) const { return translation(x, y, z).concatenating(*this); }
    Transform3D rotated(double angle, double x, double y, double z) const {
        return rotation(angle, x, y, z).concatenating(*this);
    }
    Transform3D scaled(double x, double y, double z) const { return scale(x, y, z).concatenating(*this); }
    // This transform followed by `other`.
    Transform3D concatenating(const Transform3D& other) const;

    bool isIdentity() const { return *this == Transform3D{}; }
    // True when the transform stays in the plane, so it can be read back as an affine transform.
    bool isAffine() const;
    AffineTransform affine() const;

    // Row r, column c, both from 1 as in the platform's m11...m44.
    double at(int r, int c) const { return m_[(r - 1) * 4 + (c - 1)]; }
    void set(int r, int c, double v) { m_[(r - 1) * 4 + (c - 1)] = v; }

    friend bool operator==(const Transform3D&, const Transform3D&) = default;

  private:
    std::array<double, 16> m_{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

} // namespace zorvane
