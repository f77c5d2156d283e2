/*
 * Measures a site against fault k, a chain of segments, and arranges the segments so that they run
 * away from the closest point. Case 2 is one run from an end of the fault, case 1 two runs parting
 * after segment nrev, and case 0 any other layout, left in its given order. The lengths are copied
 * into fd first, so splitting and reversing never alter the fault itself.
 */
#include "faultgeom.h"

namespace hazbox {

namespace {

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
  for (std::int32_t i = 1; i <= fd.nseg; ++i) fd.sseg(i) = f.slen(i, k);
  fd.icase = 0;
  std::int32_t nend = 0, nbeg = 0, nins = 0;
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
    // over(i) stays unset here, as the segments reversed below are only of kode 1 or 3.
    if (fp.along(i) < 0.0f) {
      fp.kode(i) = 2;
      ++nbeg;
    } else if (fp.along(i) > fd.sseg(i)) {
      fp.kode(i) = 1;
      ++nend;
      over(i) = fp.along(i) - fd.sseg(i);
    } else {
      fp.kode(i) = 3;
      ++nins;
      over(i) = 0.0f;
      // A foot outside the segment is no point of the fault; the vertices already cover that case.
      if (fd.dmin2 > fp.perpsq(i)) fd.dmin2 = fp.perpsq(i);
    }
  }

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
  // What passes these tests is a run of kode 1, at most one 3, then only 2.
  if (r != nend) return;
  if (nins == 1 && fp.kode(r + 1) == 2) return;

  // The closest point is the bend after segment r, or the foot inside segment r + 1.
  fd.icase = 1;
  fd.nrev = r;
  if (fp.kode(r + 1) == 3) {
    // Moves from the far end down, so that no segment is overwritten before it is copied.
    for (std::int32_t i = fd.nseg; i >= r + 1; --i) {
      fp.along(i + 1) = fp.along(i);
      fp.perpsq(i + 1) = fp.perpsq(i);
      fd.sseg(i + 1) = fd.sseg(i);
    }
    fd.nseg = fd.nseg + 1;
    fd.jseg = fd.jseg + 1;
    // Must come before sseg(r + 1) is cut: length 10 with along 4 gives pieces of 4 and 6.
    fd.sseg(r + 2) = fd.sseg(r + 1) - fp.along(r + 1);
    fp.along(r + 2) = 0.0f;
    fd.sseg(r + 1) = fp.along(r + 1);
    fd.nrev = r + 1;
  }
  reverse(fd.nrev, over, fd, fp);
}

}  // namespace hazbox
