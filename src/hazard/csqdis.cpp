#include <cmath>

#include "cellgeom.h"

namespace hazbox {

unsigned csqdis_sides(float xs, float ys, const Quadc& q, std::int32_t k, const Edges& edges,
                      Edged& ed) {
#if HAZBOX_SSE2
  // The four edges at once, one a lane: each lane the scalar operations below in their order
  // (sqrtps and divps round as sqrtss and divss; -x flips the sign bit alone), the square
  // roots of both feet taken and the one the edge's kind wants kept. The four entries of each
  // block are read without the index check.
  const __m128 zero = _mm_setzero_ps();
  const __m128 x = _mm_set1_ps(xs), y = _mm_set1_ps(ys);
  const __m128 v = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_loadu_ps(&edges.ea(1, k)), x),
                                         _mm_mul_ps(_mm_loadu_ps(&edges.eb(1, k)), y)),
                              _mm_loadu_ps(&edges.ec(1, k)));
  const __m128 hperp = _mm_div_ps(v, _mm_loadu_ps(&edges.enrm(1, k)));
  const __m128 dxa = _mm_sub_ps(x, _mm_loadu_ps(&q.xa(1)));
  const __m128 dya = _mm_sub_ps(y, _mm_loadu_ps(&q.ya(1)));
  const __m128 dxb = _mm_sub_ps(x, _mm_loadu_ps(&q.xb(1)));
  const __m128 dyb = _mm_sub_ps(y, _mm_loadu_ps(&q.yb(1)));
  const __m128 dsqa = _mm_add_ps(_mm_mul_ps(dxa, dxa), _mm_mul_ps(dya, dya));
  const __m128 dsqb = _mm_add_ps(_mm_mul_ps(dxb, dxb), _mm_mul_ps(dyb, dyb));
  const __m128 hsq = _mm_mul_ps(hperp, hperp);
  __m128 a2 = _mm_sub_ps(dsqa, hsq);
  __m128 b2 = _mm_sub_ps(dsqb, hsq);
  a2 = _mm_andnot_ps(_mm_cmplt_ps(a2, zero), a2);
  b2 = _mm_andnot_ps(_mm_cmplt_ps(b2, zero), b2);
  const __m128 beyond = _mm_cmpgt_ps(_mm_add_ps(a2, b2), _mm_loadu_ps(&edges.elsq(1, k)));
  const __m128 kind1 = _mm_and_ps(beyond, _mm_cmple_ps(b2, a2));
  const __m128 kind2 = _mm_andnot_ps(kind1, beyond);
  const __m128 sa = _mm_sqrt_ps(a2);
  const __m128 sb = _mm_sqrt_ps(b2);
  const auto pick = [](__m128 m, __m128 a, __m128 b) {
    return _mm_or_ps(_mm_and_ps(m, a), _mm_andnot_ps(m, b));
  };
  const __m128 pfoot = pick(kind1, _mm_add_ps(_mm_loadu_ps(&edges.elen(1, k)), sb),
                            pick(kind2, _mm_xor_ps(sa, _mm_set1_ps(-0.0f)), sa));
  // An edge of kind 2 keeps the tfoot it had.
  const __m128 tfoot = pick(kind1, sb, _mm_and_ps(kind2, _mm_loadu_ps(&ed.tfoot(1))));
  // Kind 3, less 1 where the kind is 2 and 2 where it is 1 (the masks are -1).
  const __m128i ityp =
      _mm_add_epi32(_mm_add_epi32(_mm_set1_epi32(3), _mm_castps_si128(kind2)),
                    _mm_add_epi32(_mm_castps_si128(kind1), _mm_castps_si128(kind1)));
  _mm_storeu_ps(&ed.hperp(1), hperp);
  _mm_storeu_ps(&ed.dsqa(1), dsqa);
  _mm_storeu_ps(&ed.dsqb(1), dsqb);
  _mm_storeu_ps(&ed.hsq(1), hsq);
  _mm_storeu_ps(&ed.pfoot(1), pfoot);
  _mm_storeu_ps(&ed.tfoot(1), tfoot);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&ed.ityp(1)), ityp);
  return static_cast<unsigned>(_mm_movemask_ps(_mm_cmplt_ps(v, zero)));
#else
  unsigned outer = 0;
  for (std::int32_t e = 1; e <= 4; ++e) {
    const float v = edges.ea(e, k) * xs + edges.eb(e, k) * ys + edges.ec(e, k);
    if (v < 0.0f) outer |= 1u << (e - 1);
    ed.hperp(e) = v / edges.enrm(e, k);
    ed.dsqa(e) = (xs - q.xa(e)) * (xs - q.xa(e)) + (ys - q.ya(e)) * (ys - q.ya(e));
    ed.dsqb(e) = (xs - q.xb(e)) * (xs - q.xb(e)) + (ys - q.yb(e)) * (ys - q.yb(e));
    ed.hsq(e) = ed.hperp(e) * ed.hperp(e);
    // Squared distances along the line from the foot to the two corners; rounding can make
    // them slightly negative.
    float a2 = ed.dsqa(e) - ed.hsq(e);
    float b2 = ed.dsqb(e) - ed.hsq(e);
    if (a2 < 0.0f) a2 = 0.0f;
    if (b2 < 0.0f) b2 = 0.0f;
    if (a2 + b2 > edges.elsq(e, k)) {
      if (b2 <= a2) {
        ed.ityp(e) = 1;
        ed.tfoot(e) = std::sqrt(b2);
        ed.pfoot(e) = edges.elen(e, k) + ed.tfoot(e);
      } else {
        ed.ityp(e) = 2;
        ed.pfoot(e) = -std::sqrt(a2);
      }
    } else {
      ed.ityp(e) = 3;
      ed.pfoot(e) = std::sqrt(a2);
      ed.tfoot(e) = 0.0f;
    }
  }
  return outer;
#endif
}

void CSQDIS(float xs, float ys, const Quadc& q, std::int32_t k, const Edges& edges, Edged& ed) {
  csqdis_sides(xs, ys, q, k, edges, ed);
}

}  // namespace hazbox
