// The report page: reads the run's numbers from the data block, draws the map, the chosen
// site's curve and source shares, and the run summary. No library and no network: the SVG is
// written by hand and the data decoded in the page. The pure functions at the top are also
// loaded by the tests under Node, where there is no document.
'use strict';

const SVG_NS = 'http://www.w3.org/2000/svg';

// --- Pure functions ---

// Bytes of a base64 text.
function base64Bytes(text) {
  const s = atob(text);
  const out = new Uint8Array(s.length);
  for (let i = 0; i < s.length; ++i) out[i] = s.charCodeAt(i);
  return out;
}

// The bytes of a gzip stream, inflated by the browser's own DecompressionStream.
async function gunzip(bytes) {
  const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('gzip'));
  return new Uint8Array(await new Response(stream).arrayBuffer());
}

// An embedded array {t: "f32" or "i32", z: 1 when gzipped, n: count, b: base64 of the
// little-endian values} as a typed array, read value by value so that the byte order of the
// machine does not matter.
async function decodeArray(a) {
  let bytes = base64Bytes(a.b);
  if (a.z) bytes = await gunzip(bytes);
  if (bytes.length !== a.n * 4) {
    throw new Error('an embedded array of ' + a.n + ' values holds ' + bytes.length + ' bytes');
  }
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const out = a.t === 'i32' ? new Int32Array(a.n) : new Float32Array(a.n);
  for (let i = 0; i < a.n; ++i) {
    out[i] = a.t === 'i32' ? view.getInt32(4 * i, true) : view.getFloat32(4 * i, true);
  }
  return out;
}

// An embedded text {t: "txt", z, n: byte count, b} as a string.
async function decodeText(a) {
  let bytes = base64Bytes(a.b);
  if (a.z) bytes = await gunzip(bytes);
  if (bytes.length !== a.n)
    throw new Error('an embedded text of ' + a.n + ' bytes holds ' + bytes.length);
  return new TextDecoder('utf-8').decode(bytes);
}

// A single-precision value as the CSV files write it: the shortest decimal that reads back
// as the same value, in plain or exponent form, whichever is shorter (plain on a tie).
function csvNumber(v) {
  if (Number.isNaN(v)) return 'nan';
  if (!Number.isFinite(v)) return v > 0 ? 'inf' : '-inf';
  if (v === 0) return Object.is(v, -0) ? '-0' : '0';
  let p = 1;
  while (p < 9 && Math.fround(Number(v.toPrecision(p))) !== v) ++p;
  const [mant, expText] = v.toExponential(p - 1).split('e');
  const exp = Number(expText);
  const sign = mant.startsWith('-') ? '-' : '';
  const digits = mant.replace('-', '').replace('.', '');
  const e = Math.abs(exp);
  const sci = sign + digits[0] + (digits.length > 1 ? '.' + digits.slice(1) : '') + 'e' +
      (exp < 0 ? '-' : '+') + (e < 10 ? '0' : '') + e;
  let plain;
  if (exp >= digits.length - 1) {
    plain = BigInt(Math.abs(v)).toString();  // an integer: its exact digits, as C++ writes them
  } else if (exp >= 0) {
    plain = digits.slice(0, exp + 1) + '.' + digits.slice(exp + 1);
  } else {
    plain = '0.' +
        '0'.repeat(-exp - 1) + digits;
  }
  plain = sign + plain;
  return plain.length <= sci.length ? plain : sci;
}

// v in w characters with d decimals, as the report's Fw.d writes it: asterisks when too wide,
// and no leading zero when only that would not fit.
function fortranF(v, w, d) {
  let s = Math.abs(v).toFixed(d);
  const neg = v < 0 && Number(s) !== 0;
  if (neg) s = '-' + s;
  if (s.length > w && s.startsWith('0.')) s = s.slice(1);
  if (s.length > w && s.startsWith('-0.')) s = '-' + s.slice(2);
  if (s.length > w) return '*'.repeat(w);
  return s.padStart(w, ' ');
}

// Round numbers for class breaks: about `want` steps of 1, 2 or 5 times a power of ten over
// the positive values lo..hi.
function niceBreaks(lo, hi, want) {
  if (!(hi > 0)) return [];
  if (!(lo > 0) || lo >= hi) lo = hi / want;
  const raw = (hi - lo) / want;
  const p = Math.pow(10, Math.floor(Math.log10(raw)));
  const step = [1, 2, 5, 10].map((m) => m * p).find((s) => s >= raw * 0.999);
  const out = [];
  for (let k = Math.floor(lo / step) + 1; k * step < hi * (1 - 1e-9); ++k) {
    out.push(Number((k * step).toPrecision(6)));
  }
  return out.length > 0 ? out : [Number(lo.toPrecision(6))];
}

// The colour class of a value between the ascending breaks: 0 below the first break, i where
// breaks[i-1] <= v < breaks[i], breaks.length at or above the last. -1 for a site without a
// value (level 0: no events, no solution), which is drawn grey and never as the lowest class.
function colourClass(v, breaks) {
  if (!(v > 0)) return -1;
  return classBetween(v, breaks);
}

// The class of v between the ascending breaks on a diverging scale, where any number has a
// class (a difference may be negative); -1 for no value (NaN).
function divergingClass(v, breaks) {
  if (Number.isNaN(v)) return -1;
  return classBetween(v, breaks);
}

function classBetween(v, breaks) {
  let lo = 0;
  let hi = breaks.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (v >= breaks[mid])
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

// n colours from pale yellow to dark red, evenly along a fixed ramp.
function classColours(n) {
  return rampColours(
      [[255, 255, 204], [254, 217, 118], [253, 141, 60], [227, 26, 28], [128, 0, 38]], n);
}

// n colours from dark blue through near white to dark red: the middle one of an odd n is the
// neutral class.
function divergingColours(n) {
  return rampColours(
      [
        [33, 102, 172], [103, 169, 207], [209, 229, 240], [247, 247, 247], [253, 219, 199],
        [239, 138, 98], [178, 24, 43]
      ],
      n);
}

// Breaks of a diverging scale symmetric about `centre` that reach `m` away from it: a round
// step s of about m / 4, breaks at centre - k s ... centre - s and centre + s ... centre + k s,
// so that the middle class, centre - s to centre + s, holds the values that (nearly) agree.
// None where m is 0: one class.
function divergingBreaks(m, centre) {
  if (!(m > 0) || !Number.isFinite(m)) return [];
  const raw = m / 4;
  const p = Math.pow(10, Math.floor(Math.log10(raw)));
  const step = [1, 2, 5, 10].map((k) => k * p).find((x) => x >= raw * 0.999);
  const k = Math.max(1, Math.ceil(m / step - 1e-9));
  const out = [];
  for (let j = k; j >= 1; --j) out.push(Number((centre - j * step).toPrecision(6)));
  for (let j = 1; j <= k; ++j) out.push(Number((centre + j * step).toPrecision(6)));
  return out;
}

// (B - A) / A in per cent at each pair; NaN where A is 0 or either is no number.
function percentDifference(a, b) {
  const out = new Float64Array(a.length);
  for (let k = 0; k < a.length; ++k) {
    out[k] = a[k] !== 0 && Number.isFinite(a[k]) && Number.isFinite(b[k]) ?
        100 * (b[k] - a[k]) / a[k] :
        NaN;
  }
  return out;
}

// n colours evenly along a ramp of RGB triples.
function rampColours(ramp, n) {
  const out = [];
  for (let i = 0; i < n; ++i) {
    const t = n === 1 ? 0 : (i / (n - 1)) * (ramp.length - 1);
    const k = Math.min(Math.floor(t), ramp.length - 2);
    const f = t - k;
    const c = ramp[k].map((a, j) => Math.round(a + f * (ramp[k + 1][j] - a)));
    out.push('rgb(' + c.join(',') + ')');
  }
  return out;
}

// Ticks of a log axis from lo to hi (both > 0): every power of ten, labelled; with fewer than
// three decades also 2 and 5 times them (labelled), with fewer than six the other multiples
// (unlabelled).
function logTicks(lo, hi) {
  if (!(lo > 0) || !(hi > lo)) return [];
  const k0 = Math.floor(Math.log10(lo) + 1e-9);
  const k1 = Math.ceil(Math.log10(hi) - 1e-9);
  const decades = Math.log10(hi / lo);
  const out = [];
  for (let k = k0; k <= k1; ++k) {
    for (let m = 1; m <= 9; ++m) {
      const v = Number((m * Math.pow(10, k)).toPrecision(3));
      if (v < lo * (1 - 1e-9) || v > hi * (1 + 1e-9)) continue;
      const labelled = m === 1 || (decades < 3 && (m === 2 || m === 5));
      if (!labelled && decades >= 6) continue;
      out.push({v, label: labelled ? tickLabel(v) : '', major: m === 1});
    }
  }
  return out;
}

function tickLabel(v) {
  const e = Math.round(Math.log10(v));
  if (Math.abs(v / Math.pow(10, e) - 1) < 1e-9 && (e < -3 || e > 4)) return '1e' + e;
  return String(Number(v.toPrecision(3)));
}

// Ticks of a linear axis over lo..hi at a round step, about `want` of them.
function linearTicks(lo, hi, want) {
  if (!(hi > lo)) return [lo];
  const raw = (hi - lo) / want;
  const p = Math.pow(10, Math.floor(Math.log10(raw)));
  const step = [1, 2, 5, 10].map((m) => m * p).find((s) => s >= raw * 0.999);
  const out = [];
  for (let k = Math.ceil(lo / step - 1e-9); k * step <= hi + step * 1e-9; ++k) {
    out.push(Number((k * step).toPrecision(10)));
  }
  return out;
}

// The largest 1, 2 or 5 times a power of ten at or below v (> 0).
function roundBelow(v) {
  const p = Math.pow(10, Math.floor(Math.log10(v) + 1e-9));
  return [5, 2, 1].map((m) => m * p).find((s) => s <= v * (1 + 1e-9));
}

// Return period in years of an exposure time t at probability prob: t / (-ln prob).
function returnPeriod(t, prob) {
  return t / -Math.log(prob);
}

// The site and map named by a hash "#site=109&map=gm_50yr_sigma" (and the view of a
// comparison, "&view=2"); absent keys are null.
function parseHash(hash) {
  const out = {site: null, map: null, view: null};
  for (const part of hash.replace(/^#/, '').split('&')) {
    const [k, v] = part.split('=');
    if (k === 'site' && /^\d+$/.test(v || '')) out.site = Number(v);
    if (k === 'view' && /^\d+$/.test(v || '')) out.view = Number(v);
    if (k === 'map' && v) out.map = decodeURIComponent(v);
  }
  return out;
}

// A CSV field: as it stands, or quoted when it holds a comma, a quote or a line end.
function csvField(text) {
  text = String(text);
  return /[",\r\n]/.test(text) ? '"' + text.replace(/"/g, '""') + '"' : text;
}

// Two decoded pages as one of four views of A's sites, each with every map column: A, B (by
// site number), B - A and B / A in single precision, NaN where a side has no value or A is 0.
// `c` names the runs and the tolerance.
function comparedPages(a, b, c) {
  const M = a.d.maps.length;
  const va = a.values[a.values.length - 1], vb = b.values[b.values.length - 1];
  const at = new Int32Array(a.n);
  const views =
      [va, new Float32Array(a.n * M), new Float32Array(a.n * M), new Float32Array(a.n * M)];
  for (let i = 0; i < a.n; ++i) {
    const j = b.bySite.has(a.isite[i]) ? b.bySite.get(a.isite[i]) : -1;
    at[i] = j;
    for (let m = 0; m < M; ++m) {
      const x = va[i * M + m], y = j >= 0 ? vb[j * M + m] : NaN;
      views[1][i * M + m] = y;
      views[2][i * M + m] = Math.fround(y - x);
      views[3][i * M + m] = x !== 0 ? Math.fround(y / x) : NaN;
    }
  }
  const names = ['A', 'B', 'B − A', 'B / A'];
  const d = Object.assign({}, a.d, {blocks: names.map((name, k) => ({number: k + 1, name}))});
  return Object.assign(
      {}, a, {d, values: views, compare: {b, at, names: c.names, rtol: c.rtol, atol: c.atol}});
}

if (typeof module !== 'undefined') {
  module.exports = {
    base64Bytes,
    gunzip,
    decodeArray,
    decodeText,
    csvNumber,
    fortranF,
    niceBreaks,
    colourClass,
    divergingClass,
    classColours,
    divergingColours,
    divergingBreaks,
    percentDifference,
    comparedPages,
    logTicks,
    linearTicks,
    roundBelow,
    returnPeriod,
    parseHash,
    csvField,
  };
}

// --- The page ---

function el(tag, attrs, text) {
  const e = document.createElement(tag);
  for (const [k, v] of Object.entries(attrs || {})) e.setAttribute(k, v);
  if (text !== undefined) e.textContent = text;
  return e;
}

function svg(tag, attrs) {
  const e = document.createElementNS(SVG_NS, tag);
  for (const [k, v] of Object.entries(attrs || {})) e.setAttribute(k, v);
  return e;
}

function showError(text) {
  const box = document.getElementById('errors');
  if (!box) return;
  box.hidden = false;
  box.appendChild(el('div', {}, text));
}

// Everything the page holds, decoded once: a run's, or a comparison of two runs' pages.
async function loadData() {
  const d = JSON.parse(document.getElementById('hazbox-data').textContent);
  if (!d.compare) return decodePage(d);
  const a = await decodePage(d.compare.a), b = await decodePage(d.compare.b);
  return comparedPages(a, b, d.compare);
}

async function decodePage(d) {
  const n = d.site.n;
  const r = {d, n};
  for (const k of ['isite', 'row', 'col', 'lon', 'lat', 'sdmin', 'cell']) {
    r[k] = await decodeArray(d.site[k]);
  }
  r.values = [];
  for (const v of d.values) r.values.push(await decodeArray(v));
  r.levels = await decodeArray(d.levels);
  r.curves = await decodeArray(d.curves);
  // Each site's sources of the largest shares, in slots: which source, its shares, its curves.
  r.shares = d.shares ? await decodeArray(d.shares.values) : null;
  r.which = d.shares ? await decodeArray(d.shares.which) : null;
  r.sourceCurves = d.shares && d.shares.curves.n > 0 ? await decodeArray(d.shares.curves) : null;
  r.sources = [];
  for (const s of d.sources) {
    const g = {kind: s.kind, name: s.name, parts: []};
    for (const p of s.parts) g.parts.push(await decodeArray(p));
    r.sources.push(g);
  }
  // The sites of --deagg by their number: cells (mag, dist_lo, dist_hi, share per map column)
  // and per map column the mean and modal magnitude and distance.
  r.deagg = new Map();
  for (const g of d.deagg || []) {
    r.deagg.set(
        g.isite, {cells: await decodeArray(g.cells), summary: await decodeArray(g.summary)});
  }
  r.window = await decodeArray(d.window);
  r.text = d.text ? (await decodeText(d.text)).split('\0') : null;
  r.bySite = new Map();
  r.byCell = new Map();
  for (let i = 0; i < n; ++i) {
    r.bySite.set(r.isite[i], i);
    if (r.row[i] > 0) r.byCell.set(r.row[i] + ',' + r.col[i], i);
  }
  return r;
}

// One scale for every map the page holds: the user's breaks, or round ones over all values.
// Of a comparison, A and B share one such scale, and the difference and the ratio each have a
// diverging one, symmetric about 0 and about 1.
function scaleOf(r, block) {
  if (r.compare && block >= 2) {
    const centre = block === 2 ? 0 : 1;
    let m = 0;
    for (const x of r.values[block]) {
      if (Number.isFinite(x)) m = Math.max(m, Math.abs(x - centre));
    }
    const breaks = divergingBreaks(m, centre);
    return {breaks, colours: divergingColours(breaks.length + 1), grey: '#bdbdbd', diverging: true};
  }
  let breaks = r.d.breaks;
  if (!breaks || breaks.length === 0) {
    let lo = Infinity;
    let hi = 0;
    for (const v of r.compare ? r.values.slice(0, 2) : r.values) {
      for (const x of v) {
        if (x > 0) {
          lo = Math.min(lo, x);
          hi = Math.max(hi, x);
        }
      }
    }
    breaks = hi > 0 ? niceBreaks(lo, hi, 8) : [];
  }
  return {breaks, colours: classColours(breaks.length + 1), grey: '#bdbdbd'};
}

// Longitude and latitude to page coordinates: an equirectangular view at the middle latitude.
function projection(r, width, height, pad) {
  let x0 = Infinity, x1 = -Infinity, y0 = Infinity, y1 = -Infinity;
  const take = (lon, lat) => {
    if (!Number.isFinite(lon) || !Number.isFinite(lat)) return;
    x0 = Math.min(x0, lon);
    x1 = Math.max(x1, lon);
    y0 = Math.min(y0, lat);
    y1 = Math.max(y1, lat);
  };
  for (let i = 0; i < r.n; ++i) {
    take(r.lon[i], r.lat[i]);
    for (let c = 0; c < 4; ++c) take(r.cell[8 * i + 2 * c], r.cell[8 * i + 2 * c + 1]);
  }
  for (let i = 0; i + 1 < r.window.length; i += 2) take(r.window[i], r.window[i + 1]);
  if (!(x1 >= x0)) {
    x0 = -1;
    x1 = 1;
    y0 = -1;
    y1 = 1;
  }
  const mx = Math.max((x1 - x0) * 0.04, 0.02), my = Math.max((y1 - y0) * 0.04, 0.02);
  x0 -= mx;
  x1 += mx;
  y0 -= my;
  y1 += my;
  const k = Math.cos(((y0 + y1) / 2) * Math.PI / 180);
  const s = Math.min((width - 2 * pad) / ((x1 - x0) * k), (height - 2 * pad) / (y1 - y0));
  const w = (x1 - x0) * k * s, h = (y1 - y0) * s;
  const ox = pad + (width - 2 * pad - w) / 2, oy = pad + (height - 2 * pad - h) / 2;
  return {
    x0,
    x1,
    y0,
    y1,
    k,
    s,
    x: (lon) => ox + (lon - x0) * k * s,
    y: (lat) => oy + (y1 - lat) * s,
    lon: (px) => x0 + (px - ox) / (k * s),
    lat: (py) => y1 - (py - oy) / s,
  };
}

const state = {
  r: null,
  scale: null,
  block: 0,
  map: 0,
  site: 0,
  prob: false
};

function mapIndexOf(name) {
  return state.r.d.maps.indexOf(name);
}

function siteValue(i) {
  const r = state.r;
  return r.values[state.block][i * r.d.maps.length + state.map];
}

// --- Map ---

const MAP_W = 760, MAP_H = 560, MAP_PAD = 46;
const CANVAS_ABOVE = 3000;

function pointsOf(p, xs, ys) {
  const out = [];
  for (let i = 0; i < xs.length; ++i) out.push(p.x(xs[i]).toFixed(2) + ',' + p.y(ys[i]).toFixed(2));
  return out.join(' ');
}

function cellPoints(p, i) {
  const c = state.r.cell;
  const out = [];
  for (let k = 0; k < 4; ++k) {
    out.push(p.x(c[8 * i + 2 * k]).toFixed(2) + ',' + p.y(c[8 * i + 2 * k + 1]).toFixed(2));
  }
  return out.join(' ');
}

function siteColour(i) {
  const sc = state.scale;
  const k =
      sc.diverging ? divergingClass(siteValue(i), sc.breaks) : colourClass(siteValue(i), sc.breaks);
  return k < 0 ? state.scale.grey : state.scale.colours[k];
}

// The map as one SVG element: cells or circles, the window, the sources, axes and legend.
function mapSvg(p, withSites) {
  const r = state.r;
  const root = svg('svg', {
    xmlns: SVG_NS,
    width: MAP_W,
    height: MAP_H + 70,
    viewBox: '0 0 ' + MAP_W + ' ' + (MAP_H + 70),
    'font-family': 'DejaVu Sans, sans-serif',
    'font-size': '11'
  });
  root.appendChild(svg('rect', {x: 0, y: 0, width: MAP_W, height: MAP_H + 70, fill: 'white'}));
  // The map's frame clips what reaches past it (sources beyond the window).
  const left = p.x(p.x0), top = p.y(p.y1), w = p.x(p.x1) - left, h = p.y(p.y0) - top;
  const frame = svg('svg', {
    x: left,
    y: top,
    width: w,
    height: h,
    overflow: 'hidden',
    viewBox: left + ' ' + top + ' ' + w + ' ' + h
  });
  root.appendChild(frame);
  if (withSites) {
    const g = svg('g', {id: 'map-sites'});
    for (let i = 0; i < r.n; ++i) {
      const e = r.row[i] > 0 ? svg('polygon', {points: cellPoints(p, i)}) : svg('circle', {
        cx: p.x(r.lon[i]).toFixed(2),
        cy: p.y(r.lat[i]).toFixed(2),
        r: 4.5,
        stroke: '#333',
        'stroke-width': 0.8
      });
      e.setAttribute('fill', siteColour(i));
      e.setAttribute('data-i', i);
      g.appendChild(e);
    }
    frame.appendChild(g);
  }
  drawOverlay(root, frame, p);
  return root;
}

function drawOverlay(root, frame, p) {
  const r = state.r;
  const g = svg('g', {fill: 'none'});
  if (r.window.length >= 6) {
    const xs = [], ys = [];
    for (let i = 0; i + 1 < r.window.length; i += 2) {
      xs.push(r.window[i]);
      ys.push(r.window[i + 1]);
    }
    g.appendChild(svg('polygon', {
      points: pointsOf(p, xs, ys),
      stroke: '#000',
      'stroke-width': 1.4,
      'stroke-dasharray': '5,3'
    }));
  }
  for (const s of r.sources) {
    for (const part of s.parts) {
      const xs = [], ys = [];
      for (let i = 0; i + 1 < part.length; i += 2) {
        xs.push(part[i]);
        ys.push(part[i + 1]);
      }
      const e = s.kind === 'fault' ?
          svg('polyline', {points: pointsOf(p, xs, ys), stroke: '#1f4e9c', 'stroke-width': 2.2}) :
          svg('polygon', {points: pointsOf(p, xs, ys), stroke: '#2c7a2c', 'stroke-width': 1});
      const t = svg('title');
      t.textContent = s.kind + ' ' + s.name;
      e.appendChild(t);
      g.appendChild(e);
    }
  }
  frame.appendChild(g);
  drawMapAxes(root, p);
  drawLegend(root);
  const mark = svg('circle', {
    id: 'map-mark',
    r: 7,
    fill: 'none',
    stroke: '#00a0ff',
    'stroke-width': 2.5,
    cx: -20,
    cy: -20
  });
  frame.appendChild(mark);
}

function drawMapAxes(root, p) {
  const g = svg('g', {stroke: '#444', 'font-size': '10'});
  const left = p.x(p.x0), right = p.x(p.x1), top = p.y(p.y1), bottom = p.y(p.y0);
  g.appendChild(svg('rect', {
    x: left,
    y: top,
    width: right - left,
    height: bottom - top,
    fill: 'none',
    'stroke-width': 0.8
  }));
  for (const lon of linearTicks(p.x0, p.x1, 6)) {
    if (lon < p.x0 || lon > p.x1) continue;
    const x = p.x(lon);
    g.appendChild(svg('line', {x1: x, x2: x, y1: bottom, y2: bottom + 5}));
    const t =
        svg('text', {x, y: bottom + 16, 'text-anchor': 'middle', stroke: 'none', fill: '#222'});
    t.textContent = Number(lon.toFixed(3)) + '°' + (lon < 0 ? 'W' : 'E');
    g.appendChild(t);
  }
  for (const lat of linearTicks(p.y0, p.y1, 5)) {
    if (lat < p.y0 || lat > p.y1) continue;
    const y = p.y(lat);
    g.appendChild(svg('line', {x1: left - 5, x2: left, y1: y, y2: y}));
    const t =
        svg('text', {x: left - 7, y: y + 3, 'text-anchor': 'end', stroke: 'none', fill: '#222'});
    t.textContent = Number(lat.toFixed(3)) + '°' + (lat < 0 ? 'S' : 'N');
    g.appendChild(t);
  }
  // A scale bar of a round length, about a fifth of the width.
  const kmPerDeg = 6378 * Math.PI / 180;
  const widthKm = (p.x1 - p.x0) * p.k * kmPerDeg;
  const bar = roundBelow(widthKm / 4);
  const px = bar / kmPerDeg * p.k * p.s;
  const bx = right - px - 10, by = bottom - 14;
  g.appendChild(svg('rect', {
    x: bx - 4,
    y: by - 14,
    width: px + 8,
    height: 22,
    fill: 'white',
    'fill-opacity': 0.8,
    stroke: 'none'
  }));
  g.appendChild(svg('path', {
    d: 'M' + bx + ',' + (by - 4) + 'v4h' + px + 'v-4',
    fill: 'none',
    'stroke-width': 1.5,
    stroke: '#000'
  }));
  const t = svg(
      'text', {x: bx + px / 2, y: by - 6, 'text-anchor': 'middle', stroke: 'none', fill: '#000'});
  t.textContent = Number(bar.toPrecision(3)) + ' km';
  g.appendChild(t);
  root.appendChild(g);
}

function drawLegend(root) {
  const sc = state.scale;
  const g = svg('g', {'font-size': '10'});
  const y = MAP_H + 12;
  const n = sc.colours.length + 1;
  const w = Math.min(64, (MAP_W - 2 * MAP_PAD) / n);
  let x = MAP_PAD;
  const box = (fill, label) => {
    g.appendChild(
        svg('rect', {x, y, width: w - 2, height: 12, fill, stroke: '#666', 'stroke-width': 0.5}));
    const t = svg('text', {x: x + (w - 2) / 2, y: y + 26, 'text-anchor': 'middle'});
    t.textContent = label;
    g.appendChild(t);
    x += w;
  };
  box(sc.grey, sc.diverging ? 'no value' : 'no events');
  const b = sc.breaks;
  for (let i = 0; i < sc.colours.length; ++i) {
    const label = b.length === 0 ? 'all' :
        i === 0                  ? '< ' + b[0] :
        i === b.length           ? '≥ ' + b[b.length - 1] :
                                   b[i - 1] + '–' + b[i];
    box(sc.colours[i], label);
  }
  const t = svg('text', {x: MAP_PAD, y: y + 46, id: 'map-caption'});
  t.textContent = mapTitle();
  g.appendChild(t);
  root.appendChild(g);
}

function mapTitle() {
  const d = state.r.d;
  const name = d.maps[state.map];
  const j = state.map % d.summary.iexp.length;
  const t = d.summary.iexp[j];
  const side = state.map >= d.summary.iexp.length ? 'variability sigma=' + d.summary.sigma :
                                                    'zero attenuation variability';
  const pct = Math.round((1 - d.summary.prob) * 1000) / 10;
  const block = d.blocks[state.block];
  const which = !block ? '' :
      state.r.compare  ? ', ' + block.name :
                         ', block ' + block.number + ' (after ' + block.name + ')';
  return name + ': ' + pct + '% in ' + t + ' years (' +
      Math.round(returnPeriod(t, d.summary.prob)) + '-year return period), ' + side + which;
}

// Draws the map into #map: SVG shapes, or for many sites a canvas under an SVG overlay.
function drawMap() {
  const r = state.r;
  const host = document.getElementById('map');
  host.textContent = '';
  const p = projection(r, MAP_W, MAP_H, MAP_PAD);
  state.proj = p;
  if (r.n <= CANVAS_ABOVE) {
    const s = mapSvg(p, true);
    s.addEventListener('click', (ev) => {
      const i = ev.target.getAttribute && ev.target.getAttribute('data-i');
      if (i !== null && i !== undefined) selectSite(Number(i));
    });
    host.appendChild(s);
  } else {
    const wrap = el('div', {class: 'stack'});
    const canvas = el('canvas', {width: MAP_W, height: MAP_H + 70});
    const ctx = canvas.getContext('2d');
    ctx.fillStyle = 'white';
    ctx.fillRect(0, 0, MAP_W, MAP_H + 70);
    for (let i = 0; i < r.n; ++i) {
      ctx.fillStyle = siteColour(i);
      ctx.beginPath();
      if (r.row[i] > 0) {
        for (let k = 0; k < 4; ++k) {
          const x = p.x(r.cell[8 * i + 2 * k]), y = p.y(r.cell[8 * i + 2 * k + 1]);
          if (k === 0)
            ctx.moveTo(x, y);
          else
            ctx.lineTo(x, y);
        }
        ctx.closePath();
        ctx.fill();
      } else {
        ctx.arc(p.x(r.lon[i]), p.y(r.lat[i]), 4.5, 0, 2 * Math.PI);
        ctx.fill();
        ctx.stroke();
      }
    }
    const overlay = mapSvg(p, false);
    overlay.querySelector('rect').setAttribute('fill', 'none');
    wrap.appendChild(canvas);
    wrap.appendChild(overlay);
    overlay.addEventListener('click', (ev) => {
      const box = overlay.getBoundingClientRect();
      selectSite(nearestSite(p, ev.clientX - box.left, ev.clientY - box.top));
    });
    host.appendChild(wrap);
  }
  markSite();
}

function nearestSite(p, px, py) {
  const r = state.r;
  let best = 0, bestD = Infinity;
  for (let i = 0; i < r.n; ++i) {
    const dx = p.x(r.lon[i]) - px, dy = p.y(r.lat[i]) - py;
    const dd = dx * dx + dy * dy;
    if (dd < bestD) {
      bestD = dd;
      best = i;
    }
  }
  return best;
}

function markSite() {
  const m = document.getElementById('map-mark');
  if (!m || !state.proj) return;
  m.setAttribute('cx', state.proj.x(state.r.lon[state.site]).toFixed(2));
  m.setAttribute('cy', state.proj.y(state.r.lat[state.site]).toFixed(2));
}

// --- The chosen site ---

const CURVE_W = 560, CURVE_H = 380;

// The site's curve, or that of the source in one of its slots: both sides at the levels.
function curveOf(i, slot) {
  const r = state.r;
  const L = r.levels.length;
  if (slot === undefined) return r.curves.subarray(i * 2 * L, (i + 1) * 2 * L);
  const at = (i * r.d.shares.slots + slot) * 2 * L;
  return r.sourceCurves.subarray(at, at + 2 * L);
}

// B's curve at A's site i of a comparison, or null where B has none.
function curveOfB(i) {
  const c = state.r.compare;
  const j = c ? c.at[i] : -1;
  if (j < 0) return null;
  const L = c.b.levels.length;
  return c.b.curves.subarray(j * 2 * L, (j + 1) * 2 * L);
}

function curveSvg(i) {
  const r = state.r, d = r.d;
  const L = r.levels.length;
  const c = curveOf(i);
  const cb = curveOfB(i);
  const nexp = d.summary.iexp.length;
  const T = d.summary.iexp[state.map % nexp];
  const toY = (rate) => state.prob ? 1 - Math.exp(-rate * T) : rate;
  let ylo = Infinity, yhi = 0;
  for (const v of cb ? [...c, ...cb] : c)
    if (v > 0) {
      ylo = Math.min(ylo, toY(v));
      yhi = Math.max(yhi, toY(v));
    }
  const aprob = -Math.log(d.summary.prob);
  for (const t of d.summary.iexp) {
    ylo = Math.min(ylo, toY(aprob / t));
    yhi = Math.max(yhi, toY(aprob / t));
  }
  ylo = Math.max(ylo, yhi * 1e-7);
  const xlo = r.levels[0], xhi = r.levels[L - 1];
  const root = svg('svg', {
    xmlns: SVG_NS,
    width: CURVE_W,
    height: CURVE_H,
    viewBox: '0 0 ' + CURVE_W + ' ' + CURVE_H,
    'font-family': 'DejaVu Sans, sans-serif',
    'font-size': '10'
  });
  root.appendChild(svg('rect', {x: 0, y: 0, width: CURVE_W, height: CURVE_H, fill: 'white'}));
  const L0 = 62, R0 = CURVE_W - 14, T0 = 14, B0 = CURVE_H - 42;
  const lx = (v) =>
      L0 + (Math.log10(v) - Math.log10(xlo)) / (Math.log10(xhi) - Math.log10(xlo)) * (R0 - L0);
  const ly = (v) =>
      B0 - (Math.log10(v) - Math.log10(ylo)) / (Math.log10(yhi) - Math.log10(ylo) || 1) * (B0 - T0);
  const axes = svg('g', {stroke: '#444'});
  axes.appendChild(svg('rect', {x: L0, y: T0, width: R0 - L0, height: B0 - T0, fill: 'none'}));
  for (const t of logTicks(xlo, xhi)) {
    const x = lx(t.v);
    axes.appendChild(
        svg('line', {x1: x, x2: x, y1: T0, y2: B0, stroke: t.major ? '#ccc' : '#eee'}));
    if (t.label) {
      const e = svg('text', {x, y: B0 + 13, 'text-anchor': 'middle', stroke: 'none'});
      e.textContent = t.label;
      axes.appendChild(e);
    }
  }
  for (const t of logTicks(ylo, yhi)) {
    const y = ly(t.v);
    axes.appendChild(
        svg('line', {x1: L0, x2: R0, y1: y, y2: y, stroke: t.major ? '#ccc' : '#eee'}));
    if (t.label) {
      const e = svg('text', {x: L0 - 4, y: y + 3, 'text-anchor': 'end', stroke: 'none'});
      e.textContent = t.label;
      axes.appendChild(e);
    }
  }
  const xl =
      svg('text', {x: (L0 + R0) / 2, y: CURVE_H - 12, 'text-anchor': 'middle', stroke: 'none'});
  xl.textContent = 'ground motion';
  axes.appendChild(xl);
  const yl = svg('text', {
    x: 12,
    y: (T0 + B0) / 2,
    'text-anchor': 'middle',
    stroke: 'none',
    transform: 'rotate(-90 12 ' + (T0 + B0) / 2 + ')'
  });
  yl.textContent =
      state.prob ? 'probability of exceedance in ' + T + ' years' : 'annual rate of exceedance';
  axes.appendChild(yl);
  root.appendChild(axes);
  const line = (vals, colour, width, dash) => {
    const pts = [];
    for (let k = 0; k < L; ++k) {
      const v = toY(vals[k]);
      if (v >= ylo) pts.push(lx(r.levels[k]).toFixed(2) + ',' + ly(v).toFixed(2));
    }
    if (pts.length > 1) {
      root.appendChild(svg('polyline', {
        points: pts.join(' '),
        fill: 'none',
        stroke: colour,
        'stroke-width': width,
        'stroke-dasharray': dash || 'none'
      }));
    }
  };
  if (r.sourceCurves && !r.compare) {
    const top = topSources(i, 5);
    for (const {k} of sortedShares(i)) {
      if (!top.includes(k)) line(curveOf(i, k).subarray(L), '#ccc', 0.8);
    }
    top.forEach((k, n) => line(curveOf(i, k).subarray(L), SOURCE_COLOURS[n], 1.1, '4,2'));
  }
  line(c.subarray(0, L), '#555', 1.6);
  line(c.subarray(L), '#c00', 2);
  if (cb) {
    line(cb.subarray(0, L), '#555', 1.6, '6,3');
    line(cb.subarray(L), '#c00', 2, '6,3');
  }
  const g = svg('g');
  for (let j = 0; j < nexp; ++j) {
    const t = d.summary.iexp[j];
    const y = ly(toY(aprob / t));
    g.appendChild(
        svg('line', {x1: L0, x2: R0, y1: y, y2: y, stroke: '#3a7', 'stroke-dasharray': '2,3'}));
    const e = svg('text', {x: R0 - 2, y: y - 2, 'text-anchor': 'end', fill: '#275'});
    e.textContent = t + ' yr (' + Math.round(returnPeriod(t, d.summary.prob)) + ' yr RP)';
    g.appendChild(e);
    for (const side of [0, 1]) {
      const gm = r.values[r.compare ? 0 : state.block][i * d.maps.length + side * nexp + j];
      if (gm > 0 && gm >= xlo && gm <= xhi) {
        g.appendChild(svg('circle', {cx: lx(gm), cy: y, r: 3.5, fill: side ? '#c00' : '#555'}));
      }
    }
  }
  root.appendChild(g);
  const key = svg('g', {'font-size': '10'});
  const keys = [['#555', 'zero variability'], ['#c00', 'sigma=' + d.summary.sigma]];
  if (r.compare) {
    keys[0][1] = 'A, ' + keys[0][1];
    keys[1][1] = 'A, ' + keys[1][1];
    keys.push(
        ['#555', 'B, zero variability', '6,3'], ['#c00', 'B, sigma=' + d.summary.sigma, '6,3']);
  }
  const up = 13 * (keys.length - 2);
  keys.forEach(([col, txt, dash], n) => {
    key.appendChild(svg('line', {
      x1: L0 + 10,
      x2: L0 + 30,
      y1: B0 - 30 - up + 13 * n,
      y2: B0 - 30 - up + 13 * n,
      stroke: col,
      'stroke-width': 2,
      'stroke-dasharray': dash || 'none'
    }));
    const e = svg('text', {x: L0 + 34, y: B0 - 27 - up + 13 * n});
    e.textContent = txt;
    key.appendChild(e);
  });
  root.appendChild(key);
  return root;
}

// The percent difference of B's curves from A's at the site, both sides, on A's levels.
function percentSvg(i) {
  const r = state.r;
  const L = r.levels.length;
  const c = curveOf(i), cb = curveOfB(i) || new Float32Array(2 * L).fill(NaN);
  const sides = [
    percentDifference(c.subarray(0, L), cb.subarray(0, L)),
    percentDifference(c.subarray(L), cb.subarray(L))
  ];
  let lo = 0, hi = 0;
  for (const p of sides) {
    for (const v of p) {
      if (Number.isFinite(v)) {
        lo = Math.min(lo, v);
        hi = Math.max(hi, v);
      }
    }
  }
  if (hi - lo < 1e-6) {
    lo -= 1;
    hi += 1;
  }
  const H = 170;
  const root = svg('svg', {
    xmlns: SVG_NS,
    id: 'percent',
    width: CURVE_W,
    height: H,
    viewBox: '0 0 ' + CURVE_W + ' ' + H,
    'font-family': 'DejaVu Sans, sans-serif',
    'font-size': '10'
  });
  root.appendChild(svg('rect', {x: 0, y: 0, width: CURVE_W, height: H, fill: 'white'}));
  const L0 = 62, R0 = CURVE_W - 14, T0 = 10, B0 = H - 36;
  const xlo = r.levels[0], xhi = r.levels[L - 1];
  const lx = (v) =>
      L0 + (Math.log10(v) - Math.log10(xlo)) / (Math.log10(xhi) - Math.log10(xlo)) * (R0 - L0);
  const ly = (v) => B0 - (v - lo) / (hi - lo) * (B0 - T0);
  const axes = svg('g', {stroke: '#444'});
  axes.appendChild(svg('rect', {x: L0, y: T0, width: R0 - L0, height: B0 - T0, fill: 'none'}));
  for (const t of linearTicks(lo, hi, 4)) {
    if (t < lo || t > hi) continue;
    const y = ly(t);
    axes.appendChild(
        svg('line', {x1: L0, x2: R0, y1: y, y2: y, stroke: t === 0 ? '#888' : '#eee'}));
    const e = svg('text', {x: L0 - 4, y: y + 3, 'text-anchor': 'end', stroke: 'none'});
    e.textContent = t + ' %';
    axes.appendChild(e);
  }
  for (const t of logTicks(xlo, xhi)) {
    if (!t.label) continue;
    const e = svg('text', {x: lx(t.v), y: B0 + 13, 'text-anchor': 'middle', stroke: 'none'});
    e.textContent = t.label;
    axes.appendChild(e);
  }
  const xl = svg('text', {x: (L0 + R0) / 2, y: H - 8, 'text-anchor': 'middle', stroke: 'none'});
  xl.textContent = 'ground motion: (B − A) / A of the curves, per cent';
  axes.appendChild(xl);
  root.appendChild(axes);
  sides.forEach((p, side) => {
    const pts = [];
    for (let k = 0; k < L; ++k) {
      if (Number.isFinite(p[k])) pts.push(lx(r.levels[k]).toFixed(2) + ',' + ly(p[k]).toFixed(2));
    }
    if (pts.length > 1) {
      root.appendChild(svg('polyline', {
        points: pts.join(' '),
        fill: 'none',
        stroke: side ? '#c00' : '#555',
        'stroke-width': side ? 2 : 1.6
      }));
    }
  });
  return root;
}

const SOURCE_COLOURS = ['#1b9e77', '#d95f02', '#7570b3', '#e7298a', '#66a61e'];

// The site's slots {k, s: the source's index, v: its share at the chosen map}, largest first;
// of the decoded page r (a comparison's B), at its site i.
function sortedShares(i, r = state.r) {
  if (!r.shares) return [];
  const K = r.d.shares.slots, M = r.d.maps.length;
  const out = [];
  for (let k = 0; k < K; ++k) {
    const s = r.which[i * K + k];
    const v = r.shares[(i * K + k) * M + state.map];
    if (s >= 0 && !Number.isNaN(v)) out.push({k, s, v});
  }
  out.sort((a, b) => b.v - a.v || a.s - b.s);
  return out;
}

function topSources(i, n, r = state.r) {
  return sortedShares(i, r).filter((x) => x.v > 0).slice(0, n).map((x) => x.k);
}

// The extreme-value and ratio lines of the site as the report writes them; a site without
// events has the ratio line alone.
function levelLines(i, block = state.block) {
  const r = state.r, d = r.d, s = d.summary;
  const nexp = s.iexp.length;
  const at = (side, j) => r.values[block][i * d.maps.length + side * nexp + j];
  const lines = [];
  let any = false;
  for (let j = 0; j < nexp; ++j) any = any || at(0, j) > 0 || at(1, j) > 0;
  for (let j = 0; any && j < nexp; ++j) {
    lines.push(
        fortranF(s.prob, 10, 3) + ' ext prob =' + fortranF(at(0, j), 7, 3) + ' for ' +
        String(s.iexp[j]).padStart(5) + ' years' +
        ' '.repeat(19) + fortranF(at(1, j), 7, 3) + ' for ' + String(s.iexp[j]).padStart(4) +
        ' years');
  }
  // The ratio in single precision, as the report divides.
  const ratio = (side) => at(side, 0) === 0 ? 0 : Math.fround(at(side, nexp - 1) / at(side, 0));
  lines.push(
      '   ratio' + String(s.iexp[nexp - 1]).padStart(5) + ' yr' + fortranF(s.prob, 6, 3) +
      ' extreme value to' + String(s.iexp[0]).padStart(5) +
      ' yr val   =' + fortranF(ratio(0), 7, 2) + ' '.repeat(7) + fortranF(ratio(1), 7, 2));
  return lines;
}

function showSite() {
  const r = state.r, d = r.d, i = state.site;
  const info = document.getElementById('site-info');
  const name = d.maps[state.map];
  const value = siteValue(i);
  info.setAttribute('data-site', r.isite[i]);
  info.setAttribute('data-lon', csvNumber(r.lon[i]));
  info.setAttribute('data-lat', csvNumber(r.lat[i]));
  info.setAttribute('data-map', name);
  info.setAttribute('data-value', csvNumber(value));
  const c = r.compare;
  const valueOf = (block) => r.values[block][i * d.maps.length + state.map];
  if (c) {
    info.setAttribute('data-view', d.blocks[state.block].name);
    info.setAttribute('data-a', csvNumber(valueOf(0)));
    info.setAttribute('data-b', csvNumber(valueOf(1)));
  }
  info.textContent = '';
  const rows = [
    ['site', r.isite[i]],
    ['longitude', fortranF(r.lon[i], 8, 3).trim()],
    ['latitude', fortranF(r.lat[i], 8, 3).trim()],
    ['row, column', r.row[i] > 0 ? r.row[i] + ', ' + r.col[i] : 'line site'],
    [
      'shortest distance to a fault',
      Number.isNaN(r.sdmin[i]) ? 'not in the merged files' :
                                 fortranF(r.sdmin[i], 9, 3).trim() + ' km'
    ],
  ];
  const level = (v) => v > 0 ? csvNumber(v) : Number.isNaN(v) ? 'none' : '0 (sol not obtained)';
  if (c) {
    rows.push(['A: ' + name, level(valueOf(0))], ['B: ' + name, level(valueOf(1))]);
    rows.push([
      d.blocks[state.block].name + ': ' + name, Number.isNaN(value) ? 'none' : csvNumber(value)
    ]);
  } else {
    rows.push([name, level(value)]);
  }
  const t = el('table', {class: 'kv'});
  for (const [k, v] of rows) {
    const tr = el('tr');
    tr.appendChild(el('th', {}, k));
    tr.appendChild(el('td', {}, String(v)));
    t.appendChild(tr);
  }
  info.appendChild(t);
  const lines = c ? ['A', ...levelLines(i, 0), 'B', ...levelLines(i, 1)] : levelLines(i);
  info.appendChild(el('pre', {class: 'levels'}, lines.join('\n')));
  const plot = document.getElementById('curve');
  plot.textContent = '';
  plot.appendChild(curveSvg(i));
  if (c) plot.appendChild(percentSvg(i));
  showShares(i);
  showDeagg(i);
  const block = document.getElementById('site-block');
  const text = r.text ? r.text[i] : '';
  block.hidden = !text;
  block.querySelector('pre').textContent = text || '';
  markSite();
}

function showShares(i) {
  const r = state.r, c = r.compare;
  const box = document.getElementById('shares');
  box.textContent = '';
  if (!c) {
    sharesTable(box, r, i);
    return;
  }
  box.appendChild(el('h4', {}, 'A'));
  sharesTable(box, r, i);
  box.appendChild(el('h4', {}, 'B'));
  if (c.at[i] >= 0) sharesTable(box, c.b, c.at[i]);
}

// The source shares of the decoded page r at its site i, as a table in box.
function sharesTable(box, r, i) {
  const d = r.d;
  if (!r.shares) return;
  const top = topSources(i, 5, r);
  const t = el('table', {class: 'shares'});
  const head = el('tr');
  for (const h of ['source', 'share at ' + d.maps[state.map], ''])
    head.appendChild(el('th', {}, h));
  t.appendChild(head);
  const row = (label, v, colour) => {
    const tr = el('tr');
    const name = el('td', {}, label);
    if (colour) name.style.color = colour;
    tr.appendChild(name);
    tr.appendChild(el('td', {class: 'num'}, (100 * v).toFixed(1) + ' %'));
    const bar = el('td');
    bar.appendChild(el('span', {class: 'bar', style: 'width:' + Math.round(120 * v) + 'px'}));
    tr.appendChild(bar);
    t.appendChild(tr);
  };
  const shown = sortedShares(i, r);
  for (const {k, s, v} of shown) row(d.shares.names[s], v, SOURCE_COLOURS[top.indexOf(k)]);
  // Of a deck with more sources than the page keeps per site, what the others add up to.
  const rest = 1 - shown.reduce((a, x) => a + x.v, 0);
  if (d.shares.ids.length > shown.length && shown.length > 0) {
    row((d.shares.ids.length - shown.length) + ' other sources', Math.max(rest, 0));
  }
  box.appendChild(t);
}

const DEAGG_W = 420, DEAGG_H = 260;

// The site's magnitude-distance bar chart at the chosen map column: a row per magnitude level,
// in it a bar over each distance band as high as its share; the mean (cross) and the mode
// (ring). Hidden for a site without a disaggregation, a column it has none for, and in a
// comparison (the chart is one run's).
function showDeagg(i) {
  const r = state.r, d = r.d;
  const panel = document.getElementById('deagg-panel');
  const box = document.getElementById('deagg');
  if (!panel || !box) return;
  box.textContent = '';
  const g = r.deagg.get(r.isite[i]);
  const M = 2 * d.summary.iexp.length;
  panel.hidden = !g || state.map >= M || Boolean(r.compare);
  if (panel.hidden) return;
  const W = 3 + M;
  const cells = [];
  for (let c = 0; c * W < g.cells.length; ++c) {
    const [mag, lo, hi] = [g.cells[c * W], g.cells[c * W + 1], g.cells[c * W + 2]];
    const v = g.cells[c * W + 3 + state.map];
    if (v > 0 && !Number.isNaN(hi)) cells.push({mag, lo, hi, v});
  }
  const [meanM, meanD, modeM, modeD] = g.summary.slice(4 * state.map, 4 * state.map + 4);
  box.setAttribute('data-mean', csvNumber(meanM) + ',' + csvNumber(meanD));
  box.setAttribute('data-mode', csvNumber(modeM) + ',' + csvNumber(modeD));
  if (cells.length === 0) {
    box.appendChild(el('p', {}, 'no share at ' + d.maps[state.map]));
    return;
  }
  const mags = [...new Set(cells.map((c) => c.mag))].sort((a, b) => a - b);
  const vmax = Math.max(...cells.map((c) => c.v));
  // The axis ends with the farthest band of a visible bar; thinner ones beyond are cut off.
  const dmax = Math.max(...cells.filter((c) => c.v >= 0.01 * vmax).map((c) => c.hi));
  const root = svg('svg', {
    xmlns: SVG_NS,
    width: DEAGG_W,
    height: DEAGG_H,
    viewBox: '0 0 ' + DEAGG_W + ' ' + DEAGG_H,
    'font-family': 'DejaVu Sans, sans-serif',
    'font-size': '10'
  });
  const L0 = 48, R0 = DEAGG_W - 10, T0 = 10, B0 = DEAGG_H - 34;
  const rowH = (B0 - T0) / mags.length;
  const x = (km) => L0 + Math.min(km / dmax, 1) * (R0 - L0);
  const rowOf = (m) => mags.indexOf(m);
  const yOf = (m) => {
    // Between the rows for a mean magnitude, by linear steps.
    let k = 0;
    while (k < mags.length - 1 && mags[k + 1] <= m) ++k;
    const t = k < mags.length - 1 ? (m - mags[k]) / (mags[k + 1] - mags[k]) : 0;
    return B0 - (k + Math.min(Math.max(t, 0), 1) + 0.5) * rowH;
  };
  root.appendChild(svg('rect', {x: 0, y: 0, width: DEAGG_W, height: DEAGG_H, fill: 'white'}));
  root.appendChild(
      svg('rect', {x: L0, y: T0, width: R0 - L0, height: B0 - T0, fill: 'none', stroke: '#444'}));
  mags.forEach((m, k) => {
    const label = svg('text', {x: L0 - 4, y: B0 - (k + 0.5) * rowH + 3, 'text-anchor': 'end'});
    label.textContent = 'M ' + m.toFixed(2);
    root.appendChild(label);
  });
  for (const c of cells.filter((c) => c.lo < dmax)) {
    const h = c.v / vmax * rowH * 0.9;
    const base = B0 - rowOf(c.mag) * rowH;
    const bar = svg('rect', {
      x: x(c.lo),
      y: base - h,
      width: Math.max(x(c.hi) - x(c.lo), 1),
      height: h,
      fill: '#4575b4',
      stroke: 'white',
      'stroke-width': 0.5
    });
    const tip = svg('title');
    tip.textContent = 'M ' + c.mag.toFixed(2) + ', ' + c.lo.toFixed(1) + '-' + c.hi.toFixed(1) +
        ' km: ' + (100 * c.v).toFixed(1) + ' %';
    bar.appendChild(tip);
    root.appendChild(bar);
  }
  for (const t of [0, 0.25, 0.5, 0.75, 1]) {
    const lab = svg('text', {x: x(t * dmax), y: B0 + 12, 'text-anchor': 'middle'});
    lab.textContent = (t * dmax).toFixed(dmax < 10 ? 1 : 0);
    root.appendChild(lab);
  }
  const axis = svg('text', {x: (L0 + R0) / 2, y: B0 + 26, 'text-anchor': 'middle'});
  axis.textContent = 'distance band, km (bars: share at ' + d.maps[state.map] + ')';
  root.appendChild(axis);
  if (!Number.isNaN(meanM)) {
    const cx = x(meanD), cy = yOf(meanM);
    root.appendChild(svg('path', {
      d: `M${cx - 5},${cy - 5}L${cx + 5},${cy + 5}M${cx - 5},${cy + 5}L${cx + 5},${cy - 5}`,
      stroke: '#d73027',
      'stroke-width': 2
    }));
    root.appendChild(svg(
        'circle',
        {cx: x(modeD), cy: yOf(modeM), r: 6, fill: 'none', stroke: '#1a9850', 'stroke-width': 2}));
  }
  box.appendChild(root);
  box.appendChild(
      el('p', {},
         'mean: M ' + meanM.toFixed(2) + ', ' + meanD.toFixed(1) + ' km (cross); mode: M ' +
             modeM.toFixed(2) + ', ' + modeD.toFixed(1) + ' km (ring)'));
}

function selectSite(i) {
  if (!(i >= 0 && i < state.r.n)) return;
  state.site = i;
  writeHash();
  showSite();
}

function writeHash() {
  const h = '#site=' + state.r.isite[state.site] + '&map=' + state.r.d.maps[state.map] +
      (state.r.compare ? '&view=' + state.block : '');
  if (location.hash !== h) history.replaceState(null, '', h);
}

// Arrow keys: the neighbouring cell of the grid, or the next and previous site.
function onKey(ev) {
  if (ev.target && /^(INPUT|SELECT|TEXTAREA)$/.test(ev.target.tagName)) return;
  const r = state.r, i = state.site;
  const step = {ArrowLeft: [0, -1], ArrowRight: [0, 1], ArrowUp: [-1, 0], ArrowDown: [
                  1, 0
                ]}[ev.key];
  if (!step) return;
  ev.preventDefault();
  if (r.row[i] > 0) {
    const j = r.byCell.get((r.row[i] + step[0]) + ',' + (r.col[i] + step[1]));
    if (j !== undefined) {
      selectSite(j);
      return;
    }
  }
  const next = i + step[0] + step[1];
  if (next >= 0 && next < r.n) selectSite(next);
}

// --- Summary ---

function showSummary() {
  const d = state.r.d, s = d.summary, c = state.r.compare;
  document.getElementById('title').textContent = (c ? 'A: ' : '') + (s.title || '(no title)') +
      (c ? ' | B: ' + (c.b.d.summary.title || '(no title)') : '');
  const rows = [
    ['deck', s.deck],
    ['deck SHA-256', s.sha256],
    ['program', 'hazbox ' + s.version],
    ['extreme probability prob', s.prob],
    ['attenuation variability sigma', s.sigma],
    ['scale', s.scale],
    [
      'exposure times',
      s.iexp
          .map((t) => t + ' years (return period ' + returnPeriod(t, s.prob).toFixed(1) + ' years)')
          .join('; ')
    ],
    [
      'grid',
      s.rows + ' rows × ' + s.cols + ' columns, increment ' + Number(s.step.toPrecision(6)) +
          '° (' + Number(s.step_km.toPrecision(6)) + ' km), border ' + s.nbord
    ],
    ['sites', s.grid_sites + ' grid sites, ' + s.line_sites + ' line sites'],
    ['sources', String(d.sources.length)],
  ];
  if (c) {
    const b = c.b.d.summary;
    rows.unshift(['A', c.names[0]]);
    rows.push(
        ['B', c.names[1]], ['B title', b.title], ['B deck', b.deck], ['B deck SHA-256', b.sha256],
        ['B sources', String(c.b.d.sources.length)],
        ['tolerance', '|B − A| ≤ ' + c.atol + ' + ' + c.rtol + ' |A|']);
  }
  const t = document.getElementById('run-table');
  for (const [k, v] of rows) {
    const tr = el('tr');
    tr.appendChild(el('th', {}, k));
    tr.appendChild(el('td', {}, String(v)));
    t.appendChild(tr);
  }
  const st = document.getElementById('source-table');
  const head = el('tr');
  for (const h of ['#', 'kind', 'name', 'levels', 'earthquakes a year', 'deck line']) {
    head.appendChild(el('th', {}, h));
  }
  st.appendChild(head);
  d.sources.forEach((src, n) => {
    const tr = el('tr');
    for (const v
             of [n + 1, src.kind, src.name, src.levels, Number(src.rate.toPrecision(5)),
                 src.line]) {
      tr.appendChild(el('td', {}, String(v)));
    }
    st.appendChild(tr);
  });
  const w = document.getElementById('warnings');
  const all = c ?
      s.warnings.map((t) => 'A: ' + t).concat(c.b.d.summary.warnings.map((t) => 'B: ' + t)) :
      s.warnings;
  w.textContent = all.length ? all.join('\n') : 'none';
}

function fillSelectors() {
  const d = state.r.d;
  const nexp = d.summary.iexp.length;
  const time = document.getElementById('pick-time');
  d.summary.iexp.forEach((t, j) => {
    time.appendChild(
        el('option', {value: j},
           t + ' years (' + Math.round(returnPeriod(t, d.summary.prob)) + '-year return period)'));
  });
  const side = document.getElementById('pick-side');
  side.appendChild(el('option', {value: 0}, 'zero variability'));
  side.appendChild(el('option', {value: 1}, 'sigma = ' + d.summary.sigma));
  const block = document.getElementById('pick-block');
  d.blocks.forEach(
      (b, n) => block.appendChild(
          el('option', {value: n},
             state.r.compare ? b.name : 'block ' + b.number + ' (after ' + b.name + ')')));
  block.disabled = d.blocks.length < 2;
  if (state.r.compare) block.parentNode.firstChild.textContent = 'view ';
  const sync = () => {
    time.value = String(state.map % nexp);
    side.value = String(state.map >= nexp ? 1 : 0);
    block.value = String(state.block);
  };
  const change = () => {
    state.map = Number(side.value) * nexp + Number(time.value);
    state.block = Number(block.value) || 0;
    state.scale = scaleOf(state.r, state.block);
    writeHash();
    drawMap();
    showSite();
  };
  for (const s of [time, side, block]) s.addEventListener('change', change);
  document.getElementById('pick-prob').addEventListener('change', (ev) => {
    state.prob = ev.target.checked;
    showSite();
  });
  sync();
}

// --- Downloads ---

function download(name, type, text) {
  const url = URL.createObjectURL(new Blob([text], {type}));
  const a = el('a', {href: url, download: name});
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
}

function footer(root) {
  const s = state.r.d.summary;
  const h = Number(root.getAttribute('height'));
  const w = Number(root.getAttribute('width'));
  root.setAttribute('height', h + 30);
  root.setAttribute('viewBox', '0 0 ' + w + ' ' + (h + 30));
  root.appendChild(svg('rect', {x: 0, y: h, width: w, height: 30, fill: 'white'}));
  const t = svg('text', {x: 6, y: h + 12, 'font-size': '9'});
  t.textContent = s.title + ' | deck SHA-256 ' + s.sha256;
  const t2 = svg('text', {x: 6, y: h + 24, 'font-size': '9'});
  t2.textContent = 'hazbox ' + s.version + ' | ' + new Date().toISOString().slice(0, 10);
  root.appendChild(t);
  root.appendChild(t2);
  return '<?xml version="1.0" encoding="UTF-8"?>\n' + new XMLSerializer().serializeToString(root);
}

function siteCsv(i) {
  const r = state.r, d = r.d;
  const L = r.levels.length;
  const c = curveOf(i);
  const out =
      ['# hazbox ' + d.summary.version + ', title=' + csvField(d.summary.title) +
       ', site=' + r.isite[i] + ', lon=' + csvNumber(r.lon[i]) + ', lat=' + csvNumber(r.lat[i])];
  const cb = curveOfB(i);
  out.push(cb ? 'level,exc_a,exc_sigma_a,exc_b,exc_sigma_b' : 'level,exc,exc_sigma');
  for (let k = 0; k < L; ++k) {
    const row = [csvNumber(r.levels[k]), csvNumber(c[k]), csvNumber(c[L + k])];
    if (cb) row.push(csvNumber(cb[k]), csvNumber(cb[L + k]));
    out.push(row.join(','));
  }
  if (r.shares && !r.compare) {
    out.push('');
    out.push('source,name,' + d.maps.map((m) => 'share_' + m.replace(/^gm_/, '')).join(','));
    const K = d.shares.slots, M = d.maps.length;
    for (let k = 0; k < K; ++k) {
      const s = r.which[i * K + k];
      if (s < 0) continue;
      const row = [d.shares.ids[s], csvField(d.shares.names[s])];
      for (let m = 0; m < M; ++m) {
        const v = r.shares[(i * K + k) * M + m];
        row.push(Number.isNaN(v) ? '' : csvNumber(v));
      }
      out.push(row.join(','));
    }
  }
  return out.join('\n') + '\n';
}

function hookDownloads() {
  const r = state.r;
  document.getElementById('get-csv').addEventListener(
      'click',
      () => download('site' + r.isite[state.site] + '.csv', 'text/csv', siteCsv(state.site)));
  document.getElementById('get-map').addEventListener('click', () => {
    const s = mapSvg(state.proj, true);
    download(r.d.maps[state.map] + '.svg', 'image/svg+xml', footer(s));
  });
  document.getElementById('get-curve')
      .addEventListener(
          'click',
          () => download(
              'curve_site' + r.isite[state.site] + '.svg', 'image/svg+xml',
              footer(curveSvg(state.site))));
}

// --- Start ---

async function start() {
  state.r = await loadData();
  const r = state.r;
  const h = parseHash(location.hash);
  if (h.map !== null && mapIndexOf(h.map) >= 0) state.map = mapIndexOf(h.map);
  state.block = Math.max(0, r.values.length - 1);
  if (r.compare && h.view !== null && h.view < r.values.length) state.block = h.view;
  state.scale = scaleOf(r, state.block);
  if (h.site !== null && r.bySite.has(h.site))
    state.site = r.bySite.get(h.site);
  else if (h.site !== null)
    showError('no site ' + h.site + ' in this report');
  showSummary();
  if (r.n === 0) {
    document.getElementById('site-info').textContent = 'no sites reported';
  } else {
    fillSelectors();
    drawMap();
    showSite();
    hookDownloads();
    document.addEventListener('keydown', onKey);
    window.addEventListener('hashchange', () => {
      const k = parseHash(location.hash);
      if (k.site !== null && r.bySite.has(k.site)) state.site = r.bySite.get(k.site);
      if (k.map !== null && mapIndexOf(k.map) >= 0) state.map = mapIndexOf(k.map);
      if (r.compare && k.view !== null && k.view < r.values.length) state.block = k.view;
      state.scale = scaleOf(r, state.block);
      drawMap();
      showSite();
    });
  }
  document.body.setAttribute('data-ready', '1');
}

if (typeof document !== 'undefined') {
  window.addEventListener('error', (ev) => showError(String(ev.message)));
  window.addEventListener('unhandledrejection', (ev) => showError(String(ev.reason)));
  document.addEventListener('DOMContentLoaded', () => {
    start().catch((e) => showError(String(e && e.stack ? e.stack : e)));
  });
}
