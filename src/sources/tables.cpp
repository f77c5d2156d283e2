#include <cmath>
#include <string>

#include "sources.h"
#include "stop.h"

namespace hazbox {

namespace {

// The table was read before the source that cannot use it: the message names the table's line.
[[noreturn]] void table_fault(std::int32_t line, const SourceHeader& h,
                              const std::string& message) {
  throw InputError("input error: deck line " + std::to_string(line) + ": " + source_label(h) +
                   ": " + message);
}

// Column col of out: ln ground motion at every table distance for magnitude m, on the line
// through the table columns k-1 and k that bracket m when amag falls with its index; outside
// the table the line is extended.
void motion_at(const SourceHeader& h, const Atten& at, const Vec<float, kMagnitudes>& dmag, float m,
               Mat<float, kDistances, kSourceLevels>& out, std::int32_t col) {
  std::int32_t k = 2;
  while (k < at.jent && !(at.amag(k) < m)) ++k;
  if (dmag(k) == 0.0f) {
    table_fault(at.amag_line(k), h,
                "attenuation magnitudes " + std::to_string(k - 1) + " and " + std::to_string(k) +
                    " are equal (" + shown(at.amag(k)) + "), so magnitude " + shown(m) +
                    " cannot be interpolated");
  }
  const float t = (m - at.amag(k - 1)) / dmag(k);
  for (std::int32_t j = 1; j <= at.mdis; ++j) {
    out(j, col) = at.acc(j, k - 1) + t * (at.acc(j, k) - at.acc(j, k - 1));
  }
}

}  // namespace

void fill_rdist(ReportFile& rep, const Atten& at, const Boxlev& bl, const Nbox& nb,
                std::int32_t nlev, Dtable& d) {
  for (std::int32_t l = 1; l <= nlev; ++l) {
    for (std::int32_t n = 1; n <= nb.nbox; ++n) {
      // The first table distance, from the second on, where the level is below box level n.
      std::int32_t i = 2;
      while (i <= at.mdis && !(d.glev(i, l) < bl.boxln(n))) ++i;
      float r = 0.0f;
      if (i > at.mdis) {
        r = at.dist(at.mdis);
      } else if (d.dglev(i, l) == 0.0f) {
        if (i != 2) {
          rep.write("(' apparent error indist-table i,l,j=',3I4)", i, l, n);
          stop(5555);
        }
      } else {
        r = at.dist(i) -
            (at.dist(i) - at.dist(i - 1)) * (d.glev(i, l) - bl.boxln(n)) / d.dglev(i, l);
        if (r < 0.0f) r = 0.0f;
      }
      d.rdist(n, l) = r;
    }
  }
}

void distance_table(ReportFile& rep, const SourceHeader& h, const Atten& at, const Boxlev& bl,
                    const Nbox& nb, const Recur& rc, Dtable& d) {
  if (at.jent < 2) {
    table_fault(at.jent_line, h, "the attenuation table needs two magnitudes or more");
  }
  for (std::int32_t k = 2; k <= at.jent; ++k) d.dmag(k) = at.amag(k) - at.amag(k - 1);
  for (std::int32_t l = 1; l <= rc.nlev; ++l) {
    motion_at(h, at, d.dmag, rc.xmag(l), d.glev, l);
    for (std::int32_t j = 2; j <= at.mdis; ++j) d.dglev(j, l) = d.glev(j, l) - d.glev(j - 1, l);
  }
  fill_rdist(rep, at, bl, nb, rc.nlev, d);
  d.prevdm = rc.xmag(1) - rc.xmag(2);
  d.prevn = rc.nlev;
  d.prevm1 = rc.xmag(1);
}

void build_tables(ReportFile& rep, const Atten& at, const Boxlev& bl, const Nbox& nb, Source& src) {
  Recur& rc = src.recur;
  Dtable& d = src.dtable;
  Mbins& mb = src.mbins;
  // A fault's motion nearer than the first table distance is extended from the first two
  // distances, which then must differ (area sources only look the table up between them).
  if (src.ifault == 1 && at.mdis >= 2 && at.dist(1) == at.dist(2)) {
    table_fault(at.dist_line(2), src.header,
                "the first two attenuation table distances are equal (" + shown(at.dist(1)) +
                    " km): a fault's ground motion nearer than the first distance is extended "
                    "from the first two, so they must differ");
  }
  // The table depends only on the levels' magnitudes: keep it for no more levels on the
  // same first magnitude and width.
  const bool same =
      d.prevn >= rc.nlev && d.prevm1 == rc.xmag(1) && d.prevdm == rc.xmag(1) - rc.xmag(2);
  if (!same) distance_table(rep, src.header, at, bl, nb, rc, d);

  d.dm = rc.xmag(2) - rc.xmag(1);
  float e = rc.xmag(1) - d.dm / 2.0f;
  for (std::int32_t i = 1; i <= rc.nlev + 1; ++i) {
    mb.medge(i) = e;
    e = e + d.dm;
  }
  for (std::int32_t i = 1; i <= rc.nlev + 1; ++i) {
    motion_at(src.header, at, d.dmag, mb.medge(i), mb.gedge, i);
  }

  rc.beta = rc.nlev == 1 ? 2.0f / d.dm : std::log(rc.occ(1) / rc.occ(2)) / d.dm;
  const float c1 = 1.0f / (1.0f - std::exp(-rc.beta * d.dm));
  const float c2 = std::exp(rc.beta * d.dm / -100.0f);
  mb.fcum(1) = 0.0f;
  if (c2 == 1.0f) {
    // Equal rates at levels 1 and 2 (beta 0), or nearly: the shares would come out 0 or NaN;
    // their limit is a uniform spread over the width.
    for (std::int32_t i = 2; i <= 101; ++i) mb.fcum(i) = static_cast<float>(i - 1) / 100.0f;
  } else {
    float f = c2;
    for (std::int32_t i = 2; i <= 101; ++i) {
      mb.fcum(i) = (1.0f - f) * c1;
      f = f * c2;
    }
  }

  d.dmax = d.rdist(1, 1);
  if (rc.xmag(1) - rc.xmag(2) < 0.0f) d.dmax = d.rdist(1, rc.nlev);
  for (std::int32_t l = 1; l <= rc.nlev; ++l) {
    std::int32_t n = nb.nbox;
    while (n > 0 && d.rdist(n, l) == 0.0f) n -= 1;
    d.jmax(l) = n;  // 0: the level reaches no box level at any distance
  }
}

}  // namespace hazbox
