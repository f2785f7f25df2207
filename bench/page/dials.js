'use strict';

// Speed of the console's dials in Chromium at 1200 x 940: script time of one
// dial drag step and of one full 24-band state sync (goal: each under 1 ms).
//   node bench/page/dials.js [rounds] [other checkout ...]
// With other checkouts (each a tree with web/, tests/web/ and bench/page/),
// every round measures this one and then each of them, in turn, so that a
// change is compared with its base under the same machine load.
const fs = require('node:fs');
const path = require('node:path');

const rounds = Number(process.argv[2]) || 3;
const roots = [path.resolve(__dirname, '..', '..'), ...process.argv.slice(3).map((root) => path.resolve(root))];
const ms = (value) => value.toFixed(3);

(async () => {
  const trees = [];
  for (const root of roots) {
    const { PageSession } = require(path.join(root, 'tests', 'web', 'harness.js'));
    const session = new PageSession();
    await session.start();
    trees.push({ root, session, measure: fs.readFileSync(path.join(root, 'bench', 'page', 'dial-measure.js'), 'utf8'),
      means: {} });
  }
  try {
    for (let round = 1; round <= rounds; round++) {
      for (const tree of trees) {
        const page = await tree.session.open();
        await page.evaluate(tree.measure);
        await page.evaluate(() => window.quorvelMeasureDials({ steps: 200, syncs: 200 }));
        await page.waitForFunction(() => window.quorvelDialMeasure, null, { timeout: 120000 });
        const result = await page.evaluate(() => window.quorvelDialMeasure);
        if (result.error) {
          throw new Error(result.error);
        }
        const where = trees.length > 1 ? ' ' + tree.root : '';
        for (const [name, s] of Object.entries(result)) {
          (tree.means[name] = tree.means[name] || []).push(s.mean);
          console.log(`round ${round}${where} ${name.padEnd(9)} mean ${ms(s.mean)} ms  median ${ms(s.median)} ms  `
            + `p95 ${ms(s.p95)} ms  max ${ms(s.max)} ms  (n ${s.n})`);
        }
        await page.context().close();
      }
    }
    for (const tree of trees) {
      const figures = Object.entries(tree.means).map(([name, list]) =>
        `${name} ${ms(list.reduce((sum, v) => sum + v, 0) / list.length)} ms`);
      console.log(`mean of ${rounds} rounds ${tree.root}: ${figures.join(', ')}`);
    }
  } finally {
    for (const tree of trees) {
      await tree.session.stop();
    }
  }
})().catch((error) => {
  console.error(error);
  process.exit(1);
});
