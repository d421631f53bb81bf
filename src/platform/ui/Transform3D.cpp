/*
 * Builds and combines 4x4 transforms stored row by row behind 1-based `at`/`set`. Each factory
 * starts from the identity and sets only the entries it needs. `concatenating` is a plain matrix
 * product, so with row vectors the left operand applies first.
 */
#include "platform/ui/Transform3D.h"

#include <cmath>

namespace zorvane {

Transform3D Transform3D::translation(double x, double y, double z) {
    Transform3D t;
    t.set(4, 1, x);
    t.set(4, 2, y);
    t.set(4, 3, z);
    return t;
}

Transform3D Transform3D::scale(double x, double y, double z) {
    Transform3D t;
    t.set(1, 1, x);
    t.set(2, 2, y);
    t.set(3, 3, z);
    return t;
}

Transform3D Transform3D::rotation(double angle, double x, double y, double z) {
    double len = std::sqrt(x * x + y * y + z * z);
    // A zero axis cannot be normalised, so the identity comes back.
    if (len == 0) return {};
    x /= len;
    y /= len;
    z /= len;
    // The axis-angle matrix written for row vectors, the transpose of the column-vector form. E.g.
    // a quarter turn about z gives m11 = 0, m12 = 1, m21 = -1.
    double s = std::sin(angle), c = std::cos(angle), t = 1 - c;
    Transform3D r;
    r.set(1, 1, t * x * x + c);
    r.set(1, 2, t * x * y + z * s);
    r.set(1, 3, t * x * z - y * s);
    r.set(2, 1, t * x * y - z * s);
    r.set(2, 2, t * y * y + c);
    r.set(2, 3, t * y * z + x * s);
    r.set(3, 1, t * x * z + y * s);
    r.set(3, 2, t * y * z - x * s);
    r.set(3, 3, t * z * z + c);
    return r;
}

// The affine a, b, c, d fill the upper-left 2x2 and tx, ty the translation row; z is left at
// identity.
Transform3D Transform3D::fromAffine(const AffineTransform& a) {
    Transform3D t;
    t.set(1, 1, a.a);
    t.set(1, 2, a.b);
    t.set(2, 1, a.c);
    t.set(2, 2, a.d);
    t.set(4, 1, a.tx);
    t.set(4, 2, a.ty);
    return t;
}

Transform3D Transform3D::concatenating(const Transform3D& o) const {
    Transform3D r;
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j) {
            double sum = 0;
            for (int k = 1; k <= 4; ++k)
                sum += at(i, k) * o.at(k, j);
            r.set(i, j, sum);
        }
    return r;
}

bool Transform3D::isAffine() const {
    return at(1, 3) == 0 && at(1, 4) == 0 && at(2, 3) == 0 && at(2, 4) == 0 && at(3, 1) == 0 && at(3, 2) == 0 &&
           at(3, 3) == 1 && at(3, 4) == 0 && at(4, 3) == 0 && at(4, 4) == 1;
}

AffineTransform Transform3D::affine() const {
    return {at(1, 1), at(1, 2), at(2, 1), at(2, 2), at(4, 1), at(4, 2)};
}

} // namespace zorvane
