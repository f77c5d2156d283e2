// The pure functions of report.html's script, under Node's own test runner.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const zlib = require('node:zlib');
const page = require('../../../src/export/web/report.js');

function packed(t, values, gz) {
  const buf = Buffer.alloc(values.length * 4);
  values.forEach((v, i) => (t === 'i32' ? buf.writeInt32LE(v, 4 * i) : buf.writeFloatLE(v, 4 * i)));
  const bytes = gz ? zlib.gzipSync(buf) : buf;
  return {t, z: gz ? 1 : 0, n: values.length, b: bytes.toString('base64')};
}

test('arrays decode bit for bit, plain and gzipped', async () => {
  const f = [0.23622243, -0, 1e-45, 3.4028235e38, NaN, Infinity, 1.5e-7];
  for (const gz of [false, true]) {
    const got = await page.decodeArray(packed('f32', f, gz));
    assert.ok(got instanceof Float32Array);
    got.forEach((v, i) => assert.ok(Object.is(v, Math.fround(f[i])), `f32[${i}] ${v}`));
    const ints = await page.decodeArray(packed('i32', [1, -7, 2147483647, 0], gz));
    assert.deepStrictEqual(Array.from(ints), [1, -7, 2147483647, 0]);
  }
  const text = zlib.gzipSync(Buffer.from('site 1\0site 2 é'));
  assert.strictEqual(
      await page.decodeText({t: 'txt', z: 1, n: 16, b: text.toString('base64')}),
      'site 1\0site 2 é');
});

test('a truncated array is an error, not short data', async () => {
  const a = packed('f32', [1, 2, 3], false);
  a.n = 4;
  await assert.rejects(page.decodeArray(a), /an embedded array of 4 values holds 12 bytes/);
});

test('values print as the CSV files write them', () => {
  // The wants are what C++'s std::to_chars wrote for the same single-precision values.
  const cases = [
    [0.02, '0.02'],
    [1.5e-7, '1.5e-07'],
    [0.23622243, '0.23622243'],
    [100000, '1e+05'],
    [1e10, '1e+10'],
    [123456789, '123456792'],
    [0.0001, '1e-04'],
    [0.001, '0.001'],
    [1, '1'],
    [-2.5, '-2.5'],
    [3.4028235e38, '3.4028235e+38'],
    [1e-45, '1e-45'],
    [1.17549435e-38, '1.1754944e-38'],
    [0.1, '0.1'],
    [12345678, '12345678'],
    [99999.9, '99999.9'],
    [1e-5, '1e-05'],
    [0, '0'],
  ];
  for (const [v, want] of cases)
    assert.strictEqual(page.csvNumber(Math.fround(v)), want, String(v));
});

test('Fw.d as the report writes it', () => {
  const cases = [
    [0.2362, 7, 3, '  0.236'],
    [14.36134, 8, 3, '  14.361'],
    [123.4, 5, 2, '*****'],
    [0.5, 4, 2, '0.50'],
    [0.5, 3, 2, '.50'],
    [-0.25, 5, 2, '-0.25'],
    [-0.25, 4, 2, '-.25'],
    [0.9, 10, 3, '     0.900'],
    [-0.0001, 6, 2, '  0.00'],
  ];
  for (const [v, w, d, want] of cases)
    assert.strictEqual(page.fortranF(v, w, d), want, `${v} F${w}.${d}`);
});

test('colour classes: breaks belong to the class above, no value is grey', () => {
  const b = [0.1, 0.2, 0.4];
  const cases = [
    [0.05, 0],
    [0.1, 1],
    [0.15, 1],
    [0.2, 2],
    [0.39, 2],
    [0.4, 3],
    [7, 3],
    [0, -1],
    [NaN, -1],
    [-0.1, -1],
  ];
  for (const [v, want] of cases) assert.strictEqual(page.colourClass(v, b), want, String(v));
  assert.strictEqual(page.colourClass(0.3, []), 0);
  assert.strictEqual(page.classColours(4).length, 4);
  assert.strictEqual(new Set(page.classColours(8)).size, 8);
});

test('round breaks cover the values in steps of 1, 2 or 5', () => {
  assert.deepStrictEqual(page.niceBreaks(0.05, 1.07, 8), [0.2, 0.4, 0.6, 0.8, 1]);
  assert.deepStrictEqual(
      page.niceBreaks(0.012, 0.05, 8), [0.015, 0.02, 0.025, 0.03, 0.035, 0.04, 0.045]);
  assert.deepStrictEqual(page.niceBreaks(0, 0, 8), []);
  for (const b of [page.niceBreaks(3e-4, 2.5e-3, 8), page.niceBreaks(1, 900, 8)]) {
    for (let i = 1; i < b.length; ++i) assert.ok(b[i] > b[i - 1], b.join());
  }
  assert.strictEqual(page.roundBelow(79.8), 50);
  assert.strictEqual(page.roundBelow(20), 20);
  assert.strictEqual(page.roundBelow(0.37), 0.2);
});

test('log ticks: decades labelled, 2 and 5 over short ranges, powers only over long ones', () => {
  const short = page.logTicks(0.05, 2);
  assert.deepStrictEqual(short.filter((t) => t.label).map((t) => t.v), [0.05, 0.1, 0.2, 0.5, 1, 2]);
  assert.ok(short.some((t) => t.v === 0.3 && t.label === ''));
  const long = page.logTicks(1e-7, 0.5);
  assert.deepStrictEqual(
      long.map((t) => t.label), ['1e-7', '1e-6', '1e-5', '1e-4', '0.001', '0.01', '0.1']);
  const mid = page.logTicks(1e-3, 10);
  assert.deepStrictEqual(mid.filter((t) => t.label).map((t) => t.v), [0.001, 0.01, 0.1, 1, 10]);
  assert.strictEqual(mid.length, 4 * 9 + 1);
  assert.deepStrictEqual(page.logTicks(0, 1), []);
});

test('the hash names a site and a map', () => {
  assert.deepStrictEqual(
      page.parseHash('#site=109&map=gm_50yr_sigma'), {site: 109, map: 'gm_50yr_sigma'});
  assert.deepStrictEqual(page.parseHash('#map=gm_10yr'), {site: null, map: 'gm_10yr'});
  assert.deepStrictEqual(page.parseHash('#site=x1'), {site: null, map: null});
  assert.deepStrictEqual(page.parseHash(''), {site: null, map: null});
});

test('return periods and CSV fields', () => {
  assert.strictEqual(Math.round(page.returnPeriod(50, 0.9)), 475);
  assert.strictEqual(Math.round(page.returnPeriod(250, 0.9)), 2373);
  assert.strictEqual(page.csvField('ARE1'), 'ARE1');
  assert.strictEqual(page.csvField('a,"b"'), '"a,""b"""');
});
