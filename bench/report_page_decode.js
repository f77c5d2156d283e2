// Times the decoding of every array of a report.html under Node (real time, which headless
// chromium's virtual clock does not give): node bench/report_page_decode.js PAGE
'use strict';
const fs = require('node:fs');
const page = require('../src/export/web/report.js');

async function main() {
  const html = fs.readFileSync(process.argv[2], 'utf8');
  const open = '<script id="hazbox-data" type="application/json">';
  const at = html.indexOf(open) + open.length;
  const t0 = process.hrtime.bigint();
  const d = JSON.parse(html.slice(at, html.indexOf('</script>', at)));
  const t1 = process.hrtime.bigint();
  let arrays = 0, values = 0, zipped = 0;
  const walk = async (x) => {
    if (x && typeof x === 'object' && typeof x.b === 'string' && x.t) {
      const v = x.t === 'txt' ? await page.decodeText(x) : await page.decodeArray(x);
      ++arrays;
      values += v.length;
      zipped += x.z;
      return;
    }
    if (x && typeof x === 'object')
      for (const k of Object.keys(x)) await walk(x[k]);
  };
  await walk(d);
  const t2 = process.hrtime.bigint();
  console.log(
      `JSON.parse ${Number(t1 - t0) / 1e6} ms; ${arrays} arrays (${zipped} gzipped), ` +
      `${values} values decoded in ${Number(t2 - t1) / 1e6} ms`);
}
main();
