#include "faultgeom.h"
#include "simd.h"

namespace hazbox {

namespace {

// Segments wholly beyond their end, before their start, and alongside the site.
struct Kinds {
  std::int32_t nend = 0, nbeg = 0, nins = 0;
};

// The segment lengths of fault k (sseg), then the site against every point (dmin2) and every
// segment (along, perpsq, kode, and over for kode 1), fd.jseg and fd.nseg set; icase 0.
Kinds project(float xs, float ys, std::int32_t k, const Faults& f, Fdist& fd, Fproj& fp,
              Vec<float, 24>& over) {
  for (std::int32_t i = 1; i <= fd.nseg; ++i) fd.sseg(i) = f.slen(i, k);
  fd.icase = 0;
  Kinds n;
  for (std::int32_t i = 1; i <= fd.jseg; ++i) {
    const float dx = xs - f.fx(i, k);
    const float dy = ys - f.fy(i, k);
    const float d2 = dx * dx + dy * dy;
    if (fd.dmin2 > d2) fd.dmin2 = d2;
  }
  for (std::int32_t i = 1; i <= fd.nseg; ++i) {
    const float dx = xs - f.fx(i, k);
    const float dy = ys - f.fy(i, k);
    fp.along(i) = dx * f.fcos(i, k) + dy * f.fsin(i, k);
    const float h = dy * f.fcos(i, k) - dx * f.fsin(i, k);
    fp.perpsq(i) = h * h;
    if (fp.along(i) < 0.0f) {
      fp.kode(i) = 2;
      ++n.nbeg;
    } else if (fp.along(i) > fd.sseg(i)) {
      fp.kode(i) = 1;
      ++n.nend;
      over(i) = fp.along(i) - fd.sseg(i);
    } else {
      fp.kode(i) = 3;
      ++n.nins;
      over(i) = 0.0f;
      if (fd.dmin2 > fp.perpsq(i)) fd.dmin2 = fp.perpsq(i);
    }
  }
  return n;
}

#if HAZBOX_SSE2
// project for a fault of 1 to 24 points, four points and segments at a time, one a lane: each
// lane the scalar operations in their order. dmin2 is the least of 1e9, the points' d2 and
// the perpsq of the segments alongside, whichever order they are taken in: none is NaN
// there (minps keeps its second operand against a NaN, as the comparison skips it) and none
// is -0 (a sum of squares). Entries past the last segment keep what they held; the columns
// of fault k are read without the index check (rows 1..24).
Kinds project4(float xs, float ys, std::int32_t k, const Faults& f, Fdist& fd, Fproj& fp,
               Vec<float, 24>& over) {
  const float* fx = &f.fx(1, k);
  const float* fy = &f.fy(1, k);
  const float* fcos = &f.fcos(1, k);
  const float* fsin = &f.fsin(1, k);
  const float* slen = &f.slen(1, k);
  float* sseg = &fd.sseg(1);
  float* along = &fp.along(1);
  float* perpsq = &fp.perpsq(1);
  std::int32_t* kode = &fp.kode(1);
  float* ov = &over(1);
  const std::int32_t jseg = fd.jseg, nseg = fd.nseg;
  fd.icase = 0;
  const __m128 zero = _mm_setzero_ps();
  const __m128 inf = _mm_set1_ps(__builtin_inff());
  const __m128 x = _mm_set1_ps(xs), y = _mm_set1_ps(ys);
  const __m128i lane = _mm_setr_epi32(0, 1, 2, 3);
  const auto pick = [](__m128 m, __m128 a, __m128 b) {
    return _mm_or_ps(_mm_and_ps(m, a), _mm_andnot_ps(m, b));
  };
  __m128 dmin = _mm_set1_ps(fd.dmin2);
  __m128i nend = _mm_setzero_si128(), nbeg = nend, nins = nend;
  for (std::int32_t i = 0; i < jseg; i += 4) {
    const __m128i at = _mm_add_epi32(_mm_set1_epi32(i), lane);
    const __m128 point = _mm_castsi128_ps(_mm_cmplt_epi32(at, _mm_set1_epi32(jseg)));
    const __m128 dx = _mm_sub_ps(x, _mm_loadu_ps(fx + i));
    const __m128 dy = _mm_sub_ps(y, _mm_loadu_ps(fy + i));
    const __m128 d2 = _mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy));
    dmin = _mm_min_ps(pick(point, d2, inf), dmin);
    if (i >= nseg) break;
    const __m128 seg = _mm_castsi128_ps(_mm_cmplt_epi32(at, _mm_set1_epi32(nseg)));
    const __m128 c = _mm_loadu_ps(fcos + i), s = _mm_loadu_ps(fsin + i);
    const __m128 al = _mm_add_ps(_mm_mul_ps(dx, c), _mm_mul_ps(dy, s));
    const __m128 h = _mm_sub_ps(_mm_mul_ps(dy, c), _mm_mul_ps(dx, s));
    const __m128 pp = _mm_mul_ps(h, h);
    const __m128 sl = _mm_loadu_ps(slen + i);
    const __m128 before = _mm_cmplt_ps(al, zero);
    const __m128 beyond = _mm_andnot_ps(before, _mm_cmpgt_ps(al, sl));
    const __m128 inside = _mm_andnot_ps(_mm_or_ps(before, beyond), seg);
    const __m128 beg = _mm_and_ps(before, seg), end = _mm_and_ps(beyond, seg);
    dmin = _mm_min_ps(pick(inside, pp, inf), dmin);
    nbeg = _mm_sub_epi32(nbeg, _mm_castps_si128(beg));
    nend = _mm_sub_epi32(nend, _mm_castps_si128(end));
    nins = _mm_sub_epi32(nins, _mm_castps_si128(inside));
    // Kode 3, less 1 before the start and 2 beyond the end (the masks are -1).
    const __m128i kd =
        _mm_add_epi32(_mm_add_epi32(_mm_set1_epi32(3), _mm_castps_si128(before)),
                      _mm_add_epi32(_mm_castps_si128(beyond), _mm_castps_si128(beyond)));
    _mm_storeu_ps(ov + i, _mm_and_ps(beyond, _mm_sub_ps(al, sl)));
    const __m128i segi = _mm_castps_si128(seg);
    auto* kq = reinterpret_cast<__m128i*>(kode + i);
    _mm_storeu_ps(sseg + i, pick(seg, sl, _mm_loadu_ps(sseg + i)));
    _mm_storeu_ps(along + i, pick(seg, al, _mm_loadu_ps(along + i)));
    _mm_storeu_ps(perpsq + i, pick(seg, pp, _mm_loadu_ps(perpsq + i)));
    _mm_storeu_si128(
        kq, _mm_or_si128(_mm_and_si128(segi, kd), _mm_andnot_si128(segi, _mm_loadu_si128(kq))));
  }
  float d[4];
  _mm_storeu_ps(d, dmin);
  for (const float v : d) {
    if (fd.dmin2 > v) fd.dmin2 = v;
  }
  std::int32_t c[3][4];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(c[0]), nend);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(c[1]), nbeg);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(c[2]), nins);
  return Kinds{c[0][0] + c[0][1] + c[0][2] + c[0][3], c[1][0] + c[1][1] + c[1][2] + c[1][3],
               c[2][0] + c[2][1] + c[2][2] + c[2][3]};
}
#endif

// Segments 1..n in the opposite direction: the old end point becomes the start, and along
// becomes the site's coordinate from there (0 or negative).
void reverse(std::int32_t n, const Vec<float, 24>& over, Fdist& fd, Fproj& fp) {
  for (std::int32_t i = 1; i <= n / 2; ++i) {
    const std::int32_t ii = n + 1 - i;
    const float p = fp.perpsq(i);
    fp.perpsq(i) = fp.perpsq(ii);
    fp.perpsq(ii) = p;
    // A segment of length 5 with along 7 has over 2, so its reversed along is -2.
    fp.along(i) = -over(ii);
    fp.along(ii) = -over(i);
    const float s = fd.sseg(i);
    fd.sseg(i) = fd.sseg(ii);
    fd.sseg(ii) = s;
  }
  if (n % 2 == 1) {
    const std::int32_t c = (n + 1) / 2;
    fp.along(c) = -over(c);
  }
}

}  // namespace

void CLDIS(float xs, float ys, std::int32_t k, const Faults& f, Fdist& fd, Fproj& fp) {
  Vec<float, 24> over{"over"};
  fd.jseg = f.npt(k);
  fd.nseg = fd.jseg - 1;
  fd.dmin2 = 1.0e9f;
#if HAZBOX_SSE2
  const Kinds n = fd.jseg >= 1 && fd.jseg <= 24 ? project4(xs, ys, k, f, fd, fp, over)
                                                : project(xs, ys, k, f, fd, fp, over);
#else
  const Kinds n = project(xs, ys, k, f, fd, fp, over);
#endif
  const std::int32_t nend = n.nend, nbeg = n.nbeg, nins = n.nins;

  if (nend == fd.nseg) {
    fd.icase = 2;
    reverse(fd.nseg, over, fd, fp);
    return;
  }
  if (nbeg == fd.nseg) {
    fd.icase = 2;
    return;
  }
  if (nins >= 2 || fp.kode(1) == 2) return;
  std::int32_t r = 0;
  while (r < fd.nseg && fp.kode(r + 1) == 1) ++r;
  if (r != nend) return;
  if (nins == 1 && fp.kode(r + 1) == 2) return;

  // The closest point is the bend after segment r, or the foot inside segment r + 1.
  fd.icase = 1;
  fd.nrev = r;
  if (fp.kode(r + 1) == 3) {
    for (std::int32_t i = fd.nseg; i >= r + 1; --i) {
      fp.along(i + 1) = fp.along(i);
      fp.perpsq(i + 1) = fp.perpsq(i);
      fd.sseg(i + 1) = fd.sseg(i);
    }
    fd.nseg = fd.nseg + 1;
    fd.jseg = fd.jseg + 1;
    fd.sseg(r + 2) = fd.sseg(r + 1) - fp.along(r + 1);
    fp.along(r + 2) = 0.0f;
    fd.sseg(r + 1) = fp.along(r + 1);
    fd.nrev = r + 1;
  }
  reverse(fd.nrev, over, fd, fp);
}

}  // namespace hazbox
