'use strict';

// BAND SLOTS and the selection against the mock backend in headless Chromium.
const assert = require('node:assert/strict');
const { after, before, describe, test } = require('node:test');
const { PageSession } = require('./harness.js');
const { state, inject, sent, clearLog, assertOneSelected } = require('./band-fixtures.js');

const session = new PageSession();
before(() => session.start());
after(() => session.stop());

const listing = (page) => page.evaluate(() => ({
  rows: [...document.querySelectorAll('[data-slot-rows] > *')].map((row) =>
    (row.matches('[data-slot]') ? [...row.querySelectorAll('span:not(.slot__caret)')].map((s) => s.textContent).join('|')
      : row.className + ':' + row.textContent)),
  range: document.querySelector('[data-slots-range]').textContent,
  total: document.querySelector('[data-slots-total]').textContent,
  foot: document.querySelector('[data-slots-allocated]').textContent
}));

// Bands 01 to n in use, each with its own frequency.
const inUse = (n, extra = {}) => Object.fromEntries(Array.from({ length: n }, (_, i) => [i, { freq: 100 + i, ...extra }]));

describe('the listing', () => {
  let page;
  before(async () => { page = await session.open(); });
  after(() => page.context().close());

  test('shows the empty line before the first state, and the bands in use with their texts', async () => {
    assert.deepEqual(await listing(page), {
      rows: ['slot--empty:click the graph to add a band'], range: '00-00', total: '00', foot: '00 / 00 ACTIVE'
    });
    await inject(page, state({
      4: { type: 'Low Shelf', freq: 80, gain: 6, q: 0.7071 },
      10: { enabled: true, freq: 2500, gain: -3.456, q: 4 },
      16: { type: 'High Cut', freq: 999.994, gain: -0.004, slope: '48' }
    }, { selectedBand: 10 }));
    assert.deepEqual(await listing(page), {
      rows: ['05|LOW SHELF|80.00 Hz|+6.00 dB|0.707|OFF', '11|BELL|2.50 kHz|-3.46 dB|4.000|ON',
        '17|HIGH CUT|999.99 Hz|-0.00 dB|1.000|OFF'],
      range: '01-03', total: '03', foot: '01 / 03 ACTIVE'
    });
    const rows = await page.evaluate(() => [...document.querySelectorAll('[data-slot]')].map((r) =>
      [r.getAttribute('role'), r.getAttribute('aria-selected'), r.className, Boolean(r.querySelector('.slot__caret'))]));
    assert.deepEqual(rows, [['option', 'false', 'slot is-off', false], ['option', 'true', 'slot is-selected', true],
      ['option', 'false', 'slot is-off', false]]);
  });

  test('in use means away from the factory position by more than the tolerances', async () => {
    const cases = [
      [{}, false], [{ enabled: true }, true], [{ gain: 0.004 }, false], [{ gain: 0.006 }, true],
      [{ gain: -0.006 }, true], [{ freq: 1000.004 }, false], [{ freq: 1000.006 }, true],
      [{ q: 1.0004 }, false], [{ q: 1.0006 }, true], [{ type: 'Notch' }, true], [{ slope: '24' }, true],
      [{ placement: 'Mid' }, true], [{ analog: true }, true], [{ analogAtten: 1 }, true], [{ sat: true }, true],
      [{ satDrive: 0.5 }, true], [{ satMix: 10 }, true], [{ satStyle: 2 }, true],
      // What the push does not carry cannot put a band in use.
      [{ type: undefined, slope: undefined, placement: undefined, freq: undefined, q: undefined }, false]
    ];
    for (const [fields, listed] of cases) {
      await inject(page, state({ 7: fields }));
      assert.equal((await listing(page)).total, listed ? '01' : '00', JSON.stringify(fields));
    }
  });

  test('pages of six, the pager wraps both ways, and a selection turns to its page', async () => {
    // Band 07, on the second page, is the one switched on: the foot counts it on either page.
    await inject(page, state({ ...inUse(7), 6: { freq: 106, enabled: true } }));
    const range = async () => (await listing(page)).range;
    assert.equal(await range(), '01-06');
    assert.equal((await listing(page)).foot, '01 / 07 ACTIVE');
    await page.click('[data-page-prev]');
    assert.deepEqual(await listing(page), { rows: ['07|BELL|106.00 Hz|+0.00 dB|1.000|ON'], range: '07-07',
      total: '07', foot: '01 / 07 ACTIVE' });
    await page.click('[data-page-next]');
    assert.equal(await range(), '01-06');
    await page.click('[data-page-next]');
    assert.equal(await range(), '07-07');
    await page.click('[data-page-prev]');
    assert.equal(await range(), '01-06');
    // Band 07 picked from the graph.
    await page.click('#scope-nodes .node[data-no="07"]');
    assert.equal(await range(), '07-07');
    await assertOneSelected(assert, page, 6);
    // Fewer bands: the page clamps to the last one there is.
    await inject(page, state(inUse(3), { selectedBand: 6 }));
    assert.equal(await range(), '01-03');
  });

  test('a click on a row selects its band, shows it in the readouts and tells the processor once', async () => {
    await inject(page, state({ ...inUse(3), 2: { freq: 5000, type: 'Low Cut' } }, { selectedBand: 0 }));
    await clearLog(page);
    await page.click('[data-slot][data-index="2"]');
    assert.deepEqual(await sent(page), [['selectBand', { index: 2 }]]);
    await assertOneSelected(assert, page, 2);
  });

  test('the arrows walk the bands in use with wrap-around, focus following the row', async () => {
    await inject(page, state({ 2: { gain: 1 }, 9: { gain: 2 }, 20: { gain: 3 } }, { selectedBand: 20 }));
    await page.focus('[data-slot][data-index="20"]');
    const walk = async (key) => {
      await clearLog(page);
      await page.keyboard.press(key);
      return [await page.evaluate(() => document.activeElement.dataset.index), await sent(page)];
    };
    assert.deepEqual(await walk('ArrowDown'), ['2', [['selectBand', { index: 2 }]]]);
    assert.deepEqual(await walk('ArrowUp'), ['20', [['selectBand', { index: 20 }]]]);
    assert.deepEqual(await walk('ArrowUp'), ['9', [['selectBand', { index: 9 }]]]);
    assert.deepEqual(await walk('Home'), ['9', []]);
    // Pushes over the same bands and selection keep the focused row, and
    // its texts and switch follow the values.
    await inject(page, state({ 2: { gain: 1 }, 9: { gain: 2 }, 20: { gain: 3 } }, { selectedBand: 9 }));
    assert.equal(await page.evaluate(() => document.activeElement.dataset.index), '9');
    await inject(page, state({ 2: { gain: 1 }, 9: { gain: -7.5, enabled: true }, 20: { gain: 3 } }, { selectedBand: 9 }));
    assert.deepEqual(await page.evaluate(() => [document.activeElement.dataset.index, document.activeElement.className]),
      ['9', 'slot is-selected']);
    assert.equal((await listing(page)).rows[1], '10|BELL|1.00 kHz|-7.50 dB|1.000|ON');
    await assertOneSelected(assert, page, 9);
    // Selected band not listed: down goes to the first, up to the last.
    await inject(page, state({ 2: { gain: 1 }, 9: { gain: 2 }, 20: { gain: 3 } }, { selectedBand: 5 }));
    await page.focus('[data-slot][data-index="9"]');
    assert.deepEqual(await walk('ArrowUp'), ['20', [['selectBand', { index: 20 }]]]);
    await inject(page, state({ 2: { gain: 1 }, 9: { gain: 2 }, 20: { gain: 3 } }, { selectedBand: 5 }));
    await page.focus('[data-slot][data-index="9"]');
    assert.deepEqual(await walk('ArrowDown'), ['2', [['selectBand', { index: 2 }]]]);
  });
});

describe('the state sync', () => {
  test('a push that moves the selection moves page, row and node, and sends nothing', async () => {
    const page = await session.open();
    await inject(page, state(inUse(8), { selectedBand: 1 }));
    await clearLog(page);
    const moves = [];
    await page.evaluate(() => document.addEventListener('quorvel:selection', (e) => window.__moves.push(e.detail.index)));
    await page.evaluate(() => { window.__moves = []; });
    await inject(page, state(inUse(8), { selectedBand: 7 }));
    moves.push(...await page.evaluate(() => window.__moves));
    assert.deepEqual(moves, [7]);
    assert.equal((await listing(page)).range, '07-08');
    await assertOneSelected(assert, page, 7);
    // The same selection again: no announcement.
    await inject(page, state(inUse(8), { selectedBand: 7 }));
    assert.deepEqual(await page.evaluate(() => window.__moves), [7]);
    // Out of range: clamped to the last band, still without a message.
    await inject(page, state(inUse(8), { selectedBand: 40 }));
    await assertOneSelected(assert, page, 23, false);
    assert.deepEqual(await sent(page), []);
    await page.context().close();
  });

  test('moves the switches, dials and faders of the selected band and the master', async () => {
    const page = await session.open();
    await inject(page, state({ 3: { enabled: true, analog: true, analogAtten: 6, sat: true, satDrive: 12, satMix: 40,
      freq: 2500, gain: -6, q: 4 } }, { selectedBand: 3, bypass: true, outputGain: -3.5, outputPan: 0.25 }));
    const shown = () => page.evaluate(() => {
      const value = (selector) => document.querySelector(selector).getAttribute('data-value');
      const lit = (param) => document.querySelector(`[data-param="${param}"]`).classList.contains('is-on');
      return {
        values: ['.registers [data-unit="Hz"]', '.registers [data-unit="dB"]', '.registers [data-unit="Q"]',
          '[data-enc-focus="freq"]', '[data-enc-focus="output"]', '[data-atten-field] [data-enc]',
          '.saturator [aria-label="Saturator drive"]', '.saturator [aria-label="Saturator mix"]',
          '.master [data-enc]', '.master [data-fader]'].map(value),
        lamps: ['bypass', 'bandEnabled', 'bandAnalog', 'bandSat'].map(lit),
        muted: document.querySelector('[data-atten-field]').classList.contains('is-muted')
      };
    });
    assert.deepEqual(await shown(), { values: ['2500', '-6', '4', '2500', '-3.5', '6', '12', '40', '-3.5', '0.25'],
      lamps: [true, true, true, true], muted: false });
    // Another band selected: its values, ATTEN muted while analog is off.
    await inject(page, state({ 3: { enabled: true, freq: 2500 }, 5: { freq: 300, gain: 1, q: 2 } }, { selectedBand: 5 }));
    assert.deepEqual(await shown(), { values: ['300', '1', '2', '300', '0', '0', '0', '0', '0', '0'],
      lamps: [false, false, false, false], muted: true });
    assert.deepEqual(await sent(page), [['uiReady', {}]]);
    await page.context().close();
  });
});
