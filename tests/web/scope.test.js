'use strict';

// The spectrum scope and the level meters: the drawing's pure functions in
// node, the page's scope and meters in headless Chromium with the mock backend.
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');
const { after, before, describe, test } = require('node:test');
const { PageSession } = require('./harness.js');

const source = fs.readFileSync(path.join(__dirname, '..', '..', 'web', 'console', 'scope-draw.js'), 'utf8');
const draw = vm.runInNewContext('const app = {};{' + source + '}; app', {}).scopeDraw;

// A texture fixture: every cell the same letter and threshold.
const flatTexture = (cols, rows, bias) => ({
  chars: new Array(cols * rows).fill('k'), bias: new Float64Array(cols * rows).fill(bias)
});
const render = (db, hold, { rows, bias = 1 }) => {
  const cols = db.length;
  const layers = draw.layerRows(draw.compose(db, hold || new Array(cols).fill(0), flatTexture(cols, rows, bias), cols, rows));
  return Object.fromEntries(Object.entries(layers).map(([tier, lines]) => [tier, lines.join('\n')]));
};
const column = (text, c) => text.split('\n').map((line) => line[c]).join('');
// Values made in the drawing's own context, as this one's plain data.
const plain = (value) => JSON.parse(JSON.stringify(value));

describe('scope drawing', () => {
  test('the texture comes from the seeded LCG, character first, and a rebuild continues it', () => {
    // The same recurrence in exact integers.
    let seed = 9001n;
    const expected = Array.from({ length: 12 }, () => {
      seed = (seed * 1664525n + 1013904223n) % 4294967296n;
      return Number(seed) / 4294967296;
    });
    const random = draw.createRandom(9001);
    const first = draw.buildTexture(3, 1, random);
    const second = draw.buildTexture(3, 1, random);
    const cells = [...first.chars, ...second.chars].map((char, i) => [char, (i < 3 ? first : second).bias[i % 3]]);
    assert.deepEqual(cells, [0, 1, 2, 3, 4, 5].map((i) => [draw.POOL[Math.floor(expected[2 * i] * 19)], expected[2 * i + 1]]));
    assert.equal(draw.POOL.length, 19);
  });

  test('resampling spreads the source over the columns and reads bad entries as the floor', () => {
    const cases = [
      [[], 3, [-72, -72, -72]],
      [[-10], 3, [-10, -10, -10]],
      [[0, -20], 5, [0, -5, -10, -15, -20]],
      [[0, -10, -20, -30, -40], 3, [0, -20, -40]],
      [[0, NaN, Infinity, '-6', null], 5, [0, -72, -72, -72, -72]],
      [[-6, -12], 1, [-6]]
    ];
    for (const [input, count, expected] of cases) {
      assert.deepEqual(plain(draw.sample(input, count)), expected, JSON.stringify(input));
    }
  });

  test('a crest is drawn in eighths of a row', () => {
    const rows = 26;
    const cases = [
      [0, null],
      [0.00001 / rows, null],
      [1, { row: 0, char: '█' }],
      [0.5 / rows, { row: 25, char: '▄' }],
      [3 / rows, { row: 23, char: '█' }],
      [0.01 / rows, { row: 25, char: '▁' }],
      [(2 + 7 / 8) / rows, { row: 23, char: '▇' }],
      [(2 + 7 / 16) / rows, { row: 23, char: '▄' }]
    ];
    for (const [v, expected] of cases) {
      assert.deepEqual(plain(draw.crestFor(v, rows)), expected, String(v * rows));
    }
  });

  test('a peak is marked once, on its maximum, when it stands more than 3 dB out', () => {
    const marks = (db) => [...draw.markPeaks(db)].flatMap((m, c) => (m ? [c] : []));
    const cases = [
      // Two partials two columns apart, both well above the field: one
      // mark, on the louder (the quieter one's neighbourhood holds it).
      [[-40, -40, -40, -30, -40, -20, -40, -40, -40, -40], [5]],
      // Within 2 dB of each other neither stands out of the other's reach.
      [[-40, -40, -40, -30, -40, -28, -40, -40, -40, -40], []],
      // A wide partial whose shoulders also pass: marked on its top.
      [[-60, -60, -60, -60, -30, -20, -25, -60, -60, -60, -60], [5]],
      // Exactly 3 dB is not enough; a flat field has none.
      [[-40, -40, -40, -37, -40, -40, -40], []],
      [[-10, -10, -10, -10], []],
      // Five columns apart, out of each other's reach, both are marked.
      [[-50, -50, -20, -50, -50, -50, -50, -22, -50, -50], [2, 7]],
      // One column has no neighbours, so no prominence.
      [[0], []]
    ];
    for (const [db, expected] of cases) {
      assert.deepEqual(plain(marks(db)), expected, JSON.stringify(db));
    }
  });

  test('spectra in, layer texts out: crest, body ramp, texture band, marks and floor', () => {
    const rows = 6;
    // Columns 0 and 1 at 0 dBFS (no prominence), 2 at the floor, 3 below it.
    const flat = render([0, 0, -72, -90], null, { rows });
    assert.deepEqual(column(flat.hi, 0) + column(flat.mid, 0) + column(flat.lo, 0),
      '█x+   ' + '   ;: ' + '     ·');
    for (const c of [2, 3]) {
      assert.equal(column(flat.lo, c), '     ·');
      assert.equal(column(flat.hi, c) + column(flat.mid, c) + column(flat.pk, c), ' '.repeat(18));
    }
    // Thresholds below 0.33 put the texture in the middle band only.
    const textured = render([0, 0, -72, -90], null, { rows, bias: 0 });
    assert.equal(column(textured.mid, 0), '   kk ');
    assert.equal(column(textured.hi, 0), column(flat.hi, 0));
    // A marked column: the mark, two ticks, then the body.
    const marked = render([-72, -72, -72, -72, 0, -72, -72, -72, -72], null, { rows });
    assert.equal(column(marked.hi, 4), '▮││   ');
    assert.equal(column(marked.mid, 4), '   ;: ');
  });

  test('a held peak shows from two rows above the live crest, never at the floor', () => {
    const rows = 10;
    // Live crest in row 7 (2.5 rows lit); hold crests two rows up, then one.
    const live = -54;
    const pk = (hold, db = live) => column(render([db], [hold], { rows }).pk, 0);
    assert.equal(pk(0.5), '     ·    ');
    assert.equal(pk(0.4), ' '.repeat(10));
    assert.equal(pk(0.9, -72), ' '.repeat(10));
    const hold = draw.holdPeaks([0.5, 0.1], [0.2, 0.3]);
    assert.deepEqual(plain(hold.map((v) => Math.round(v * 1000))), [496, 300]);
    assert.deepEqual(plain(draw.holdPeaks([0.5], [0.2, 0.3])), [0.2, 0.3]);
  });

  test('the four layers register: every line is the grid wide and each cell in one layer only', () => {
    const db = Array.from({ length: 40 }, (_, c) => -60 + 55 * Math.abs(Math.sin(c / 5)));
    const rows = 12;
    const texts = render(db, new Array(40).fill(0.98), { rows, bias: 0.2 });
    const layers = draw.TIERS.map((tier) => texts[tier].split('\n'));
    for (const lines of layers) {
      assert.equal(lines.length, rows);
      assert.ok(lines.every((line) => [...line].length === 40));
    }
    for (let r = 0; r < rows; r++) {
      for (let c = 0; c < 40; c++) {
        const inked = layers.filter((lines) => [...lines[r]][c] !== ' ').length;
        assert.ok(inked <= 1, `cell ${r}/${c} is in ${inked} layers`);
      }
    }
  });
});

const session = new PageSession();
before(() => session.start());
after(() => session.stop());

const inject = (page, name, payload) => page.evaluate(([n, p]) => window.__mock.inject(n, p), [name, payload]);
const frames = (page, count = 2) => page.evaluate((n) => new Promise((resolve) => {
  const step = (left) => (left === 0 ? resolve() : requestAnimationFrame(() => step(left - 1)));
  step(n);
}), count);
const layerTexts = (page) => page.evaluate(() => Object.fromEntries(
  [...document.querySelectorAll('#scope-ascii > .scope__layer')].map((el) => [el.className, el.textContent])));
const telemetry = (db, extra = {}) => ({ pre: new Array(512).fill(db), post: new Array(512).fill(-72), ...extra });
const HI = 'scope__layer scope__layer--hi';
const MID = 'scope__layer scope__layer--mid';
const LO = 'scope__layer scope__layer--lo';
const PK = 'scope__layer scope__layer--pk';

async function openScope() {
  const page = await session.open();
  await page.evaluate(() => document.fonts.ready);
  await frames(page);
  return page;
}

describe('scope on the page', () => {
  test('before telemetry the field is one line of dots along the bottom row', async () => {
    const page = await openScope();
    const layers = await page.evaluate(() => [...document.querySelectorAll('#scope-ascii > *')]
      .map((el) => [el.tagName, el.className, el.getAttribute('aria-hidden')]));
    assert.deepEqual(layers, [HI, MID, LO, PK].map((name) => ['PRE', name, 'true']));
    const texts = await layerTexts(page);
    const lines = texts[LO].split('\n');
    // One block per grid row in every layer, each holding its row's text.
    const rows = await page.evaluate(() => [...document.querySelectorAll('.scope__layer')]
      .map((layer) => [...layer.children].map((row) => row.firstChild.data)));
    assert.deepEqual(rows, [HI, MID, LO, PK].map((name) => texts[name].split('\n')));
    // The row blocks stack one cell high, as the lines of one text would.
    const tops = await page.evaluate(() => [...document.querySelectorAll('.scope__layer')].map((layer) => {
      const top = layer.getBoundingClientRect().top;
      return [...layer.children].map((row) => row.getBoundingClientRect().top - top).concat(layer.offsetHeight);
    }));
    for (const layer of tops) {
      assert.deepEqual(layer, Array.from({ length: lines.length + 1 }, (_, r) => r * 9));
    }
    assert.ok(lines.length >= 12 && lines[0].length >= 48, `${lines.length} x ${lines[0].length}`);
    assert.equal(lines.at(-1), '·'.repeat(lines[0].length));
    assert.equal(lines.slice(0, -1).join('').trim(), '');
    for (const name of [HI, MID, PK]) {
      assert.equal(texts[name].trim(), '');
    }
    // The grid follows the slot: about 1074 x 320 px in 4.8 x 9 px cells.
    const snapshot = await page.evaluate(() => window.quorvelSnapshot());
    assert.deepEqual([snapshot.cellW, snapshot.cellH], [4.8, 9]);
    assert.equal(snapshot.spectrum.length, lines[0].length);
    assert.ok(snapshot.spectrum.every((v) => v === 0));
    await page.context().close();
  });

  test('ten messages in one frame give one repaint, drawn from the last', async () => {
    const page = await openScope();
    const records = await page.evaluate(async () => {
      // A repaint writes a row at most once, and its writes reach the
      // observer as one batch; every level here moves the crest rows.
      let batches = 0;
      const writes = new Map();
      new MutationObserver((list) => {
        batches += 1;
        list.forEach((record) => writes.set(record.target, (writes.get(record.target) || 0) + 1));
      }).observe(document.getElementById('scope-ascii'), { subtree: true, characterData: true, childList: true });
      for (let i = 9; i >= 0; i--) {
        const db = -4 * i;
        window.__mock.inject('telemetry', { pre: new Array(512).fill(db), post: [], inPeakDb: db, outPeakDb: db });
      }
      await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
      return [batches, Math.max(...writes.values())];
    });
    assert.deepEqual(records, [1, 1]);
    const texts = await layerTexts(page);
    const top = texts[HI].split('\n')[0];
    assert.equal(top, '█'.repeat(top.length));
    const snapshot = await page.evaluate(() => window.quorvelSnapshot().spectrum);
    assert.ok(snapshot.every((v) => v === 1));
    await page.context().close();
  });

  test('a repaint writes exactly the rows whose text changed', async () => {
    const page = await openScope();
    const writes = await page.evaluate(async () => {
      const rowsOf = () => [...document.querySelectorAll('.scope__layer')].map((layer) => [...layer.children]);
      const textsOf = () => rowsOf().map((rows) => rows.map((row) => row.textContent));
      const written = new Set();
      new MutationObserver((list) => list.forEach((record) => {
        const row = record.target.parentNode;
        rowsOf().forEach((rows, l) => rows.forEach((r, i) => {
          if (r === row) {
            written.add(l + '/' + i);
          }
        }));
      })).observe(document.getElementById('scope-ascii'), { subtree: true, characterData: true, childList: true });
      const repaint = async (db) => {
        const before = textsOf();
        written.clear();
        window.__mock.inject('telemetry', { pre: new Array(512).fill(db).map((v, i) => (i > 300 ? v - 20 : v)), post: [] });
        await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
        const changed = [];
        textsOf().forEach((rows, l) => rows.forEach((text, i) => {
          if (text !== before[l][i]) {
            changed.push(l + '/' + i);
          }
        }));
        return { written: [...written].sort(), changed: changed.sort(), rows: before[0].length };
      };
      await repaint(-36);
      return { steady: await repaint(-36), moved: await repaint(-30) };
    });
    assert.deepEqual(writes.steady.written, []);
    assert.deepEqual(writes.moved.written, writes.moved.changed);
    // A move of 6 dB shifts some rows of some layers, not every row of all four.
    assert.ok(writes.moved.changed.length >= 1 && writes.moved.changed.length < 4 * writes.moved.rows,
      `${writes.moved.changed.length} rows`);
    await page.context().close();
  });

  test('after a state push the scope repaints one frame after the graph redraw, once', async () => {
    const page = await openScope();
    const seen = await page.evaluate(async () => {
      const top = () => document.querySelector('.scope__layer--hi').textContent.split('\n')[0].trim();
      const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
      // The editor's tick: a state push, then telemetry.
      window.__mock.inject('state', { bands: [], curve: [] });
      for (let i = 0; i < 3; i++) {
        window.__mock.inject('telemetry', { pre: new Array(512).fill(0), post: [] });
      }
      const shown = [];
      for (let f = 0; f < 3; f++) {
        await frame();
        shown.push(top() !== '');
      }
      return shown;
    });
    assert.deepEqual(seen, [false, true, true]);
    await page.context().close();
  });

  test('the analyser source follows PRE and POST as the engine does', async () => {
    const page = await openScope();
    const cases = [
      [{ analyzerPre: false, analyzerPost: false }, 0],
      [{ analyzerPre: true, analyzerPost: true }, 0],
      [{ analyzerPre: false, analyzerPost: true }, -72]
    ];
    for (const [switches, expectedDb] of cases) {
      await inject(page, 'state', { bands: [], curve: [], ...switches });
      await inject(page, 'telemetry', telemetry(0));
      await frames(page);
      const level = await page.evaluate(() => window.quorvelSnapshot().spectrum[0]);
      assert.equal(level, (expectedDb + 72) / 72, JSON.stringify(switches));
    }
    await page.context().close();
  });

  test('a new measurement keeps texture and held peaks at the same grid size and renews them at another', async () => {
    const page = await openScope();
    await inject(page, 'telemetry', telemetry(0));
    await frames(page);
    await inject(page, 'telemetry', telemetry(-40));
    await frames(page);
    const before = await layerTexts(page);
    assert.match(before[PK], /·/);
    // Fonts finishing their load make the scope measure again.
    const remeasure = () => page.evaluate(() => document.fonts.dispatchEvent(new Event('loadingdone')));
    await remeasure();
    assert.deepEqual(await layerTexts(page), before);
    await page.evaluate(() => {
      document.getElementById('scope-slot').style.right = '200px';
    });
    await remeasure();
    const after = await layerTexts(page);
    assert.equal(after[PK].trim(), '');
    assert.ok(after[LO].split('\n')[0].length < before[LO].split('\n')[0].length);
    await page.context().close();
  });

  test('bad telemetry never throws out of the handlers or blanks the scope; the next good message draws', async () => {
    const page = await openScope();
    const bad = [
      {}, { pre: null, post: null }, { pre: [] }, { pre: 'loud' }, { pre: [-12] },
      { pre: new Array(20000).fill(-20) }, { pre: [NaN, Infinity, -Infinity, '3', null, {}] },
      { pre: new Array(512).fill(-10), inPeakDb: NaN, outPeakDb: 'hot' },
      { pre: new Array(512).fill(-10), inPeakDb: Infinity, outPeakDb: null }
    ];
    for (const payload of bad) {
      await inject(page, 'telemetry', payload);
      await frames(page, 1);
      const texts = await layerTexts(page);
      assert.notEqual(Object.values(texts).join('').trim(), '', JSON.stringify(payload).slice(0, 40));
    }
    await frames(page);
    await inject(page, 'telemetry', telemetry(0, { inPeakDb: -12, outPeakDb: -6 }));
    await frames(page);
    const top = (await layerTexts(page))[HI].split('\n')[0];
    assert.equal(top, '█'.repeat(top.length));
    assert.deepEqual(page.pageErrors, []);
    assert.deepEqual(page.consoleErrors, []);
    await page.context().close();
  });
});

describe('meters', () => {
  const meters = (page) => page.evaluate(() => ['in', 'out'].map((which) => {
    const value = document.querySelector(`[data-meter-${which}]`);
    const meter = value.closest('.meter');
    return [meter.querySelector('.meter__label').textContent, value.textContent,
      getComputedStyle(meter).getPropertyValue('--v').trim(),
      Math.round(meter.querySelector('.meter__fill').getBoundingClientRect().width)];
  }));

  test('the meters show the input and output peaks on every message, -60 dB empty and +12 dB full', async () => {
    const page = await openScope();
    assert.deepEqual(await meters(page), [['L', '-100.0 dB', '0%', 0], ['R', '-100.0 dB', '0%', 0]]);
    const bar = await page.evaluate(() => document.querySelector('.meter__bar').clientWidth);
    const cases = [
      [[-12, -6], [['L', '-12.0 dB', '66.7%'], ['R', '-6.0 dB', '75.0%']]],
      [[-80, 14.26], [['L', '-80.0 dB', '0.0%'], ['R', '14.3 dB', '100.0%']]],
      // A peak that is not a finite number leaves its meter as it was.
      [[NaN, -60], [['L', '-80.0 dB', '0.0%'], ['R', '-60.0 dB', '0.0%']]]
    ];
    for (const [[inPeakDb, outPeakDb], expected] of cases) {
      await inject(page, 'telemetry', { pre: [], post: [], inPeakDb, outPeakDb });
      const shown = await meters(page);
      assert.deepEqual(shown.map((row) => row.slice(0, 3)), expected);
    }
    await inject(page, 'telemetry', { pre: [], post: [], inPeakDb: -60, outPeakDb: -6 });
    const [, out] = await meters(page);
    assert.ok(Math.abs(out[3] - 0.75 * bar) <= 1, `fill ${out[3]}px of ${bar}px`);
    await page.context().close();
  });
});
