// The new-equator frame: degree.minute input, the rotation that turns a chosen great circle
// into the equator, and the conversions between geographic and new coordinates.
#pragma once

#include <cstdint>

#include "fixed.h"
#include "sizes.h"

namespace hazbox {

using Mat3 = Mat<float, 3, 3>;
using Vec3 = Vec<float, 3>;

// Shared block ROTEQR: set once by INIEQR, then read-only for TOEQR and BACKW.
struct Roteqr {
  Mat3 rot{"rot"};        // geographic unit vector -> new-frame unit vector
  Mat3 rotinv{"rotinv"};  // new frame -> geographic; the transpose of rot
};

// Shared block SINCOS: sine and cosine of the new longitude of each grid column (x) and of
// the new latitude of each grid row (y), bordered-grid numbering. Line sites use element 1.
struct Sincos {
  Vec<float, kSinCos> sinx{"sinx"};
  Vec<float, kSinCos> cosx{"cosx"};
  Vec<float, kSinCos> siny{"siny"};
  Vec<float, kSinCos> cosy{"cosy"};
};

// Degrees.minutes (DD.MM) to decimal degrees, in place; a negative value keeps its sign.
void CONDEC(float& v);
// CONDEC on a, b, c, d in this order.
void COND(float& a, float& b, float& c, float& d);

// Builds rot and rotinv so that (p1, t1) becomes new (0, 0) and (p2, t2) lies on the new
// equator at a new longitude in 0..pi. Radians. Returns false, leaving roteqr unset, when the
// two points are equal or antipodal (no great circle through them is defined).
bool INIEQR(float p1, float t1, float p2, float t2, Roteqr& roteqr);

// Geographic (p longitude, t latitude) to new (x longitude in -pi..pi, y latitude); radians.
void TOEQR(const Roteqr& roteqr, float p, float t, float& x, float& y);

// Grid column j and row i (from the sine/cosine tables) back to geographic lon, lat, degrees.
void BACKW(const Roteqr& roteqr, const Sincos& sincos, std::int32_t j, std::int32_t i, float& lon,
           float& lat);
// BACKW's arithmetic for any new-frame point, given the sine and cosine of its new longitude
// x and new latitude y.
void back_to_geographic(const Roteqr& roteqr, float sinx, float cosx, float siny, float cosy,
                        float& lon, float& lat);

// c = a b, summed in the order k = 1, 2, 3.
void MATMPY(const Mat3& a, const Mat3& b, Mat3& c);
// w = m v, summed in the order k = 1, 2, 3.
void VECMPY(const Mat3& m, const Vec3& v, Vec3& w);

}  // namespace hazbox
