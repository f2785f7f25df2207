'use strict';

// State pushes that arrive while a node is dragged: held for a later frame
// (one without a drag step, or at most a few frames on), the newest of them
// applied whole, nothing sent back, and the dragged node under the pointer.
const assert = require('node:assert/strict');
const { after, before, describe, test } = require('node:test');
const { PageSession } = require('./harness.js');
const { inject, state } = require('./band-fixtures.js');

const session = new PageSession();
before(() => session.start());
after(() => session.stop());

const push = (gain3, q1) => state({ 0: { enabled: true, freq: 200, gain: 0, q: q1 },
  2: { enabled: true, freq: 2000, gain: gain3 } });

// What the page shows of the push: node 03's top, listing row 3's gain, the
// register Q (band 01 is selected), and where node 01's centre is.
function showing() {
  window.__shown = () => {
    const node = document.querySelector('.node[data-no="01"]').getBoundingClientRect();
    return {
      top3: document.querySelector('.node[data-no="03"]').style.top,
      row3: document.querySelector('[data-slot][data-index="2"] .slot__gain').textContent,
      regQ: document.querySelector('.registers [data-unit="Q"]').getAttribute('data-value'),
      centre: [node.left + node.width / 2, node.top + node.height / 2]
    };
  };
}
const shown = (page) => page.evaluate(() => window.__shown());

// The pushes delivered and what the page shows right after, in one task: a
// frame may run between two evaluations.
const pushAndShow = (page, pushes) => page.evaluate((list) => {
  list.forEach((p) => window.__mock.inject('state', p));
  return window.__shown();
}, pushes);

// Delivers the pushes, then runs `count` animation frames in the page, with
// a synthetic drag step of the held mouse to (x, y + k) in each when `step`
// is set; returns, per frame, whether row 3 already shows gain -6 and node
// 03's top.
const frames = (page, pushes, count, step) => page.evaluate(async ([list, n, move]) => {
  list.forEach((p) => window.__mock.inject('state', p));
  const node = document.querySelector('.node[data-no="01"]');
  // A step before the first frame and one after each frame's own callbacks
  // (the page's are registered first), so that every frame sees one.
  const stepTo = (k) => node.dispatchEvent(new PointerEvent('pointermove', { pointerId: 1, pointerType: 'mouse',
    isPrimary: true, clientX: move[0], clientY: move[1] + k, buttons: 1, bubbles: true, cancelable: true }));
  const landed = [];
  const tops = [];
  if (move) {
    stepTo(0);
  }
  for (let k = 1; k <= n; k += 1) {
    await new Promise((resolve) => requestAnimationFrame(resolve));
    landed.push(document.querySelector('[data-slot][data-index="2"] .slot__gain').textContent === '-6.00 dB');
    tops.push(document.querySelector('.node[data-no="03"]').style.top);
    if (move) {
      stepTo(k);
    }
  }
  return { landed, tops };
}, [pushes, count, step]);

describe('a state push during a node drag', () => {
  let page;
  let grab;
  before(async () => {
    page = await session.open();
    await page.evaluate(showing);
    await inject(page, push(3, 1));
    const box = await page.locator('.node[data-no="01"]').boundingBox();
    grab = [box.x + box.width / 2, box.y + box.height / 2];
  });
  after(() => page.context().close());

  const near = (a, b) => Math.abs(a[0] - b[0]) < 1 && Math.abs(a[1] - b[1]) < 1;

  test('lands in the next frame without a drag step, the newest of several, and sends nothing', async () => {
    await page.mouse.move(...grab);
    await page.mouse.down();
    await page.mouse.move(grab[0] + 40, grab[1] - 20);
    const before = await shown(page);
    await page.evaluate(() => window.__mock.clear());
    const held = await pushAndShow(page, [push(9, 3), push(-6, 2)]);
    assert.deepEqual([held.top3, held.row3, held.regQ], [before.top3, before.row3, before.regQ]);
    assert.deepEqual((await frames(page, [], 1, null)).landed, [true]);
    const landed = await shown(page);
    assert.notEqual(landed.top3, before.top3);
    assert.deepEqual([landed.row3, landed.regQ], ['-6.00 dB', '2']);
    assert.ok(near(landed.centre, [grab[0] + 40, grab[1] - 20]), `node 01 at ${landed.centre}`);
    assert.deepEqual(await page.evaluate(() => window.__mock.emitted().map((e) => e.name)), []);
    await page.mouse.up();
  });

  test('with a drag step in every frame it lands a few frames late, and the node follows the pointer', async () => {
    await inject(page, push(3, 1));
    await page.mouse.move(...grab);
    await page.mouse.down();
    const to = [grab[0] - 30, grab[1] + 10];
    const top3 = (await shown(page)).top3;
    const { landed, tops } = await frames(page, [push(-6, 2)], 6, to);
    const first = landed.indexOf(true);
    assert.ok(first >= 1 && first <= 4 && landed.slice(first).every(Boolean), JSON.stringify(landed));
    // The steps meanwhile move the dragged node alone.
    assert.deepEqual(tops.map((top) => top === top3), landed.map((done) => !done), JSON.stringify(tops));
    const end = await shown(page);
    assert.ok(near(end.centre, [to[0], to[1] + 6]), `node 01 at ${end.centre}`);
    assert.equal(end.regQ, '2');
    await page.mouse.up();
    // After the drag a push lands at once again.
    const now = await pushAndShow(page, [push(5, 1)]);
    assert.deepEqual([now.row3, now.regQ], ['+5.00 dB', '1']);
  });
});
