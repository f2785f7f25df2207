'use strict';

// What a state push writes into the page, in headless Chromium: pushes arrive
// twenty times a second, and every write costs style and layout work, so a
// push writes only what moved.
const assert = require('node:assert/strict');
const { after, before, describe, test } = require('node:test');
const { PageSession } = require('./harness.js');
const { state } = require('./band-fixtures.js');

const session = new PageSession();
before(() => session.start());
after(() => session.stop());

const curve = (shift) => Array.from({ length: 160 }, (_, j) => 6 * Math.sin(j / 9 + shift));

// Seven bands in use (two pages), switches on and off, band 05 soloed, bank B.
function busyState(fields = {}, changes = {}) {
  const bands = {
    1: { enabled: true, freq: 80, gain: 4, q: 0.7, type: 'Low Shelf' },
    4: { enabled: true, freq: 440, gain: -3, q: 2, analog: true, analogAtten: 3, sat: true, satDrive: 6, satMix: 40 },
    6: { freq: 900, gain: 1 }, 9: { enabled: true, freq: 2500, gain: -6, q: 4 }, 12: { freq: 5000, gain: 2 },
    15: { enabled: true, freq: 8000, gain: 3, slope: '24', type: 'High Cut' }, 20: { freq: 12000, gain: -1 },
    ...changes
  };
  return state(bands, {
    curve: curve(0), selectedBand: 4, soloBand: 4, displayRange: 2, bypass: false, autoGain: true,
    phaseInvert: false, panMode: true, analyzerPre: true, analyzerPost: false, analyzerRes: 1, analyzerSpeed: 2,
    abSlot: 1, outputGain: -2.5, outputPan: 0.25, ...fields
  });
}

// Pushes `then` after `first` and returns where the second push wrote: each
// mutation named by the band node, listing row, dial or other hook it landed in.
function writesOf(page, first, then) {
  return page.evaluate(([a, b]) => {
    window.__mock.inject('state', a);
    const observer = new MutationObserver(() => {});
    observer.observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
    window.__mock.inject('state', b);
    const records = observer.takeRecords();
    observer.disconnect();
    const where = (record) => {
      const target = record.target.nodeType === Node.ELEMENT_NODE ? record.target : record.target.parentElement;
      const node = target.closest('.node');
      if (node) {
        return 'node ' + node.dataset.no;
      }
      const row = target.closest('[data-slot]');
      if (row) {
        return 'row ' + row.dataset.index;
      }
      const dial = target.closest('[data-enc]');
      if (dial) {
        return 'dial ' + dial.getAttribute('aria-label');
      }
      if (target.closest('#scope-curve')) {
        return 'curve';
      }
      const hooked = target.closest('[id], [data-param], [aria-label], [class]');
      return hooked.id || hooked.getAttribute('data-param') || hooked.getAttribute('aria-label')
        || hooked.getAttribute('class');
    };
    return [...new Set(records.map(where))].sort();
  }, [first, then]);
}

describe('a state push', () => {
  let page;
  before(async () => {
    page = await session.open();
    await page.evaluate(() => document.fonts.ready);
  });
  after(() => page.context().close());

  test('that repeats the last one writes nothing at all', async () => {
    // The second of two equal pushes is the steady state; the page must be
    // settled by then, whatever the first one changed.
    for (const push of [busyState(), busyState({ selectedBand: 12, soloBand: -1, abSlot: 0, autoGain: false })]) {
      assert.deepEqual(await writesOf(page, push, push), []);
    }
  });

  test('that moves one band writes only that band\'s node and row, and the curve', async () => {
    const moved = busyState({ curve: curve(0.5) }, { 9: { enabled: true, freq: 2600, gain: -5, q: 4 } });
    assert.deepEqual(await writesOf(page, busyState(), moved), ['curve', 'node 10', 'row 9']);
    // The selected band reaches its readouts too.
    const selected = busyState({}, { 4: { enabled: true, freq: 450, gain: -3, q: 2, analog: true, analogAtten: 3,
      sat: true, satDrive: 6, satMix: 40 } });
    const writes = await writesOf(page, busyState(), selected);
    assert.deepEqual(writes, ['dial FREQ', 'dial Frequency', 'node 05', 'row 4']);
  });
});

describe('the scope grid', () => {
  test('follows a resize of the slot at the next frame', async () => {
    const page = await session.open();
    await page.evaluate(() => document.fonts.ready);
    const columns = () => page.evaluate(() => document.querySelector('.scope__layer--lo').textContent.split('\n')[0]
      .length);
    const frames = () => page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() =>
      requestAnimationFrame(resolve))));
    // Settled first: a push can draw text in a weight whose font then loads,
    // and a font load measures on its own.
    await page.evaluate((s) => window.__mock.inject('state', s), busyState());
    await frames();
    await page.evaluate(() => document.fonts.ready);
    const wide = await columns();
    await page.evaluate(() => {
      document.getElementById('scope-slot').style.right = '300px';
    });
    await frames();
    await frames();
    const narrow = await columns();
    assert.ok(narrow < wide - 40, `${wide} -> ${narrow} columns`);
    await page.context().close();
  });
});
