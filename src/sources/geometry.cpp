#include <array>
#include <cmath>
#include <span>
#include <string>

#include "sources.h"
#include "stop.h"

namespace hazbox {

namespace {

std::string num(std::int32_t v) { return std::to_string(v); }

// The jseg points of fault k, as read (echoed), then in km.
void read_fault_points(Deck& deck, ReportFile& rep, std::int32_t k, std::int32_t jseg,
                       std::int32_t imode, const Roteqr& roteqr, Faults& f) {
  // One read: the points may run over several lines, split anywhere.
  std::array<float, 48> ll{};
  const std::int32_t at = deck.line();
  FreeRead p = deck.free("fault " + num(k) + ": " + num(jseg) + " points (longitude, latitude)");
  for (std::int32_t j = 1; j <= jseg; ++j) {
    const Deck::Counted c(deck,
                          "point " + num(j) + " of the " + num(jseg) + " of fault " + num(k) +
                              " that jseg = " + num(jseg) + " at deck line " + num(at) +
                              " asks for",
                          at + 1);
    ll[2 * j - 2] = p.real("longitude " + num(j));
    ll[2 * j - 1] = p.real("latitude " + num(j));
  }
  rep.write("(1X,4(F10.2,F8.2,','))", std::span<const float>(ll.data(), 2 * jseg));

  for (std::int32_t j = 1; j <= jseg; ++j) {
    f.fx(j, k) = ll[2 * j - 2];
    f.fy(j, k) = ll[2 * j - 1];
    if (imode != 0) {
      CONDEC(f.fy(j, k));
      CONDEC(f.fx(j, k));
    }
    degrees_to_km(roteqr, f.fx(j, k), f.fy(j, k));
  }
}

// Segment lengths and directions of fault k, and its length.
void measure_fault(const Deck& deck, const SourceHeader& h, std::int32_t k, Faults& f) {
  // A fault of one point has no segments, so the loop is skipped and its length stays 0.
  f.flen(k) = 0.0f;
  for (std::int32_t j = 1; j <= f.npt(k) - 1; ++j) {
    const float dx = f.fx(j + 1, k) - f.fx(j, k);
    const float dy = f.fy(j + 1, k) - f.fy(j, k);
    f.slsq(j, k) = dx * dx + dy * dy;
    f.slen(j, k) = std::sqrt(f.slsq(j, k));
    // A segment without length has no direction.
    if (f.slen(j, k) == 0.0f) {
      deck.fail(source_label(h) + ": fault " + num(k) + " has two equal consecutive points (" +
                num(j) + " and " + num(j + 1) + ")");
    }
    // Cosine and sine of the segment's angle from the x axis: dx = 3 and dy = 4 give length 5,
    // cosine 0.6 and sine 0.8.
    f.fcos(j, k) = dx / f.slen(j, k);
    f.fsin(j, k) = dy / f.slen(j, k);
    f.flen(k) = f.flen(k) + f.slen(j, k);
  }
}

// While the control record of part or fault k is read after an earlier one whose ifr was not
// its itot: what that record asked for, after its jseg `items`.
std::string next_control(const char* what, std::int32_t k, std::int32_t line, std::int32_t jseg,
                         std::int32_t ifr, std::int32_t itot, const char* items) {
  return std::string("the control record of ") + what + " " + num(k) + ", which the control " +
         "record at deck line " + num(line) + " (jseg = " + num(jseg) + ", ifr = " + num(ifr) +
         ", itot = " + num(itot) + ") asks for after its " + num(jseg) + " " + items;
}

// A control record, jseg, ifr and itot; a record it cannot read names what the control record
// before it asked for.
struct Control {
  std::int32_t jseg, ifr, itot;
};
Control read_control(Deck& deck, const std::string& asked, const std::string& what) {
  const Deck::Counted c(deck, asked, 0);
  FreeRead r = deck.free(what + ": jseg, ifr, itot");
  const std::int32_t jseg = r.integer("jseg");
  const std::int32_t ifr = r.integer("ifr");
  const std::int32_t itot = r.integer("itot");
  return {jseg, ifr, itot};
}

}  // namespace

void read_area_geometry(Deck& deck, ReportFile& rep, const SourceHeader& h, Quads& q, Area& a) {
  a.npart = 0;
  std::int32_t nlin = 0;
  std::string asked;  // what the control record before asked for
  for (;;) {
    const auto [jseg, ifr, itot] = read_control(deck, asked, "area part control record");
    const std::int32_t line = deck.line();
    if (itot > kParts) {
      rep.write("('  itot =',I4,'  to large--max 10  jseg=',I4,' ifr=',I4)", itot, jseg, ifr);
      stop(3333);
    }
    if (itot < 1) {
      deck.fail(source_label(h) + ": itot = " + num(itot) + ", expected 1 to 10 parts");
    }
    if (jseg < 0) {
      deck.fail(source_label(h) + ": jseg = " + num(jseg) + ", a part has 0 or more section lines");
    }
    // Written as a difference so that a huge jseg cannot overflow the count.
    if (jseg > 50 - nlin) {
      rep.write("('  too many quadrilaterals in source--max 50')");
      stop(4444);
    }
    for (std::int32_t i = nlin + 1; i <= nlin + jseg; ++i) {
      const Deck::Counted c(deck,
                            "section line " + num(i - nlin) + " of the " + num(jseg) +
                                " that jseg = " + num(jseg) + " at deck line " + num(line) +
                                " asks for",
                            line + i - nlin);
      FreeRead s = deck.free("section line " + num(i) + ": longitude, latitude of two points");
      q.xq(1, i) = s.real("longitude 1");
      q.yq(1, i) = s.real("latitude 1");
      q.xq(2, i) = s.real("longitude 2");
      q.yq(2, i) = s.real("latitude 2");
      q.line(i) = deck.line();
      rep.write("(' ',4F10.3)", q.xq(1, i), q.yq(1, i), q.xq(2, i), q.yq(2, i));
    }
    nlin += jseg;
    if (ifr == itot) break;
    asked = next_control("part", a.npart + 2, line, jseg, ifr, itot, "section lines");
    // ipart holds 10 boundaries; a source of 10 parts needs 9.
    if (a.npart == a.ipart.size()) {
      deck.fail(source_label(h) + ": " + num(a.npart + 1) +
                " parts read without one whose ifr equals itot (" + num(itot) + ")");
    }
    a.npart += 1;
    a.ipart(a.npart) = nlin;
  }
  a.nlin = nlin;
}

void read_fault_geometry(Deck& deck, ReportFile& rep, const SourceHeader& h, std::int32_t imode,
                         const Roteqr& roteqr, Faults& f) {
  rep.write("(' Distance between dummy faults=',F5.1)", h.ddum);
  std::int32_t k = 1;
  f.tlen = 0.0f;
  std::string asked;  // what the control record before asked for
  for (;;) {
    const auto [jseg, ifr, itot] = read_control(deck, asked, "fault control record");
    const std::int32_t line = deck.line();
    rep.write("(' fault ',I2,' of ',I2)", ifr, itot);
    if (jseg > 24 || itot > 26) {
      rep.write("('  jseg=',I4,' (max 24) itot=',I4,' (max 26)-stop')", jseg, itot);
      stop(4444);  // our code: this check has none of its own
    }
    if (jseg < 1) {
      deck.fail(source_label(h) + ": jseg = " + num(jseg) + ", a fault has 1 to 24 points");
    }
    if (itot < 1) {
      deck.fail(source_label(h) + ": itot = " + num(itot) + ", expected 1 to 26 faults");
    }
    read_fault_points(deck, rep, k, jseg, imode, roteqr, f);
    f.npt(k) = jseg;
    measure_fault(deck, h, k, f);
    f.tlen = f.tlen + f.flen(k);
    if (ifr == itot) break;
    asked = next_control("fault", k + 1, line, jseg, ifr, itot, "points");
    if (k == f.npt.size()) {
      deck.fail(source_label(h) + ": " + num(k) +
                " faults read without one whose ifr equals itot (" + num(itot) + ")");
    }
    k += 1;
  }
  f.nflt = k;
  // The source's rates are shared by fault length: with no length there is nothing to share.
  if (f.tlen == 0.0f) deck.fail(source_label(h) + ": its faults have no length (single points)");
}

}  // namespace hazbox
