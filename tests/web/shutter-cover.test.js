'use strict';

// What the console does while the shutter's plate covers all of it: it is
// clipped away, the graph's redraw waits, and both are back, drawn for the
// layout as it stands, before any of the console shows again. Frame by frame
// on the page's own clock, with the layout's transitions off so the slot
// changes size once, at the swap.
const assert = require('node:assert/strict');
const { after, before, test } = require('node:test');
const { PageSession } = require('./harness.js');

const session = new PageSession();
before(() => session.start());
after(() => session.stop());

async function openPaused({ frameMs } = {}) {
  const page = await session.open();
  await page.addInitScript(() => {
    document.addEventListener('DOMContentLoaded', () => {
      const style = document.createElement('style');
      style.textContent = '.console, .console * { transition: none !important; }';
      document.head.appendChild(style);
    });
  });
  await page.clock.install({ time: 0 });
  if (frameMs) {
    // A slow view: every animation-frame callback requested in one frame
    // runs together in the next, frameMs later.
    await page.addInitScript((ms) => {
      let queue = [];
      let id = 0;
      window.requestAnimationFrame = (fn) => {
        if (queue.length === 0) {
          setTimeout(() => {
            const now = performance.now();
            const due = queue;
            queue = [];
            due.forEach((entry) => entry.fn && entry.fn(now));
          }, ms);
        }
        id += 1;
        queue.push({ id, fn });
        return id;
      };
      window.cancelAnimationFrame = (handle) => {
        const entry = queue.find((e) => e.id === handle);
        if (entry) {
          entry.fn = null;
        }
      };
    }, frameMs);
  }
  await page.clock.pauseAt(10000);
  await page.reload();
  await page.clock.runFor(100);
  return page;
}

// Watches the graph's layers and the console's cover; `frame()` reads where
// the run stands after each frame.
function watch() {
  const consoleEl = document.querySelector('.console');
  const overlay = document.querySelector('[data-shutter]');
  const button = document.querySelector('[data-focus-toggle]');
  const covered = () => consoleEl.classList.contains('is-covered');
  window.__drawnWhileCovered = [];
  window.__drawnAt = 0;
  let frame = 0;
  new MutationObserver((records) => {
    window.__drawnAt = frame;
    if (covered()) {
      window.__drawnWhileCovered.push(...records.map((r) => r.target.id || r.target.className || r.type));
    }
  }).observe(document.getElementById('scope-slot'), { childList: true, subtree: true, attributes: true,
    attributeFilter: ['viewBox', 'd', 'style'], characterData: true });
  window.__uncovered = [];
  window.addEventListener('quorvel:uncovered', () => window.__uncovered.push([frame, covered()]));
  window.__frame = () => {
    frame += 1;
    const m = /circle\(([\d.]+)px at ([\d.-]+)px ([\d.-]+)px\)/.exec(overlay.dataset.clip || '');
    const w = overlay.offsetWidth;
    const h = overlay.offsetHeight;
    const [r, x, y] = m ? m.slice(1).map(Number) : [0, 0, 0];
    const slot = document.getElementById('scope-slot');
    return {
      frame,
      running: overlay.classList.contains('is-running'),
      covered: covered(),
      whole: Boolean(m) && Math.hypot(Math.max(x, w - x), Math.max(y, h - y)) <= r,
      clipped: getComputedStyle(document.querySelector('.toolbar')).clipPath,
      focused: document.activeElement === button,
      viewBox: document.getElementById('scope-curve').getAttribute('viewBox'),
      slot: '0 0 ' + slot.offsetWidth + ' ' + slot.offsetHeight,
      drawnAt: window.__drawnAt
    };
  };
}

async function framesOfRun(page, frameMs = 16) {
  await page.locator('[data-focus-toggle]').focus();
  await page.evaluate(() => document.querySelector('[data-focus-toggle]').click());
  const frames = [];
  for (let i = 0; i < 120; i += 1) {
    await page.clock.runFor(frameMs);
    const f = await page.evaluate(() => window.__frame());
    frames.push(f);
    if (!f.running) {
      break;
    }
  }
  return frames;
}

test('under the whole plate the console is clipped away and the graph waits; both are back before it opens', async () => {
  const page = await openPaused();
  await page.evaluate(watch);
  for (const entering of [true, false]) {
    const frames = await framesOfRun(page);
    const label = entering ? 'entering' : 'leaving';
    const covered = frames.filter((f) => f.covered);
    assert.ok(covered.length > 5, `${label}: covered in ${covered.length} frames`);
    // One covered stretch, only where the clip covers the whole plate, and
    // the console back at least a frame before the plate opens.
    const first = frames.indexOf(covered[0]);
    const last = frames.indexOf(covered[covered.length - 1]);
    assert.equal(last - first + 1, covered.length, label);
    assert.ok(covered.every((f) => f.whole && f.clipped === 'inset(50%)'), label);
    assert.ok(frames[last + 1].whole && !frames[last + 1].covered, `${label}: shown again under the plate`);
    assert.equal(frames[last + 1].clipped, 'none');
    // The layout swapped under the cover; nothing of the graph was drawn then,
    // and it was drawn for the new slot before the first frame that shows it.
    assert.deepEqual(await page.evaluate(() => window.__drawnWhileCovered), [], label);
    // Announced once, as the console is shown again.
    assert.deepEqual(await page.evaluate(() => window.__uncovered.splice(0)), [[covered[covered.length - 1].frame, false]],
      label);
    const open = frames.find((f, i) => i > last && !f.whole);
    assert.equal(open.viewBox, open.slot, label);
    // drawnAt k: drawn in the frame after the k-th.
    assert.ok(open.drawnAt >= covered[covered.length - 1].frame && open.drawnAt < open.frame, label);
    assert.notEqual(covered[0].viewBox, open.viewBox, `${label}: the slot changed size under the plate`);
    // Keyboard focus stays on the button pressed.
    assert.ok(frames.every((f) => f.focused), `${label}: the FOCUS button kept keyboard focus`);
    await page.clock.runFor(200);
  }
  assert.equal(await page.evaluate(() => document.querySelector('.console').classList.contains('is-covered')), false);
  assert.deepEqual(page.pageErrors, []);
  await page.context().close();
});

// The plate can open in the very frame that shows the console again (a long
// frame in a slow view outruns the lead): a redraw that waited must not wait
// a frame more, whichever animation-frame callback ran first.
test('a redraw that waited under the plate runs in the frame the console is shown again', async () => {
  const page = await openPaused();
  const sizes = () => page.evaluate(() => {
    const slot = document.getElementById('scope-slot');
    return [document.getElementById('scope-curve').getAttribute('viewBox'),
      '0 0 ' + slot.offsetWidth + ' ' + slot.offsetHeight];
  });
  await page.evaluate(() => {
    const consoleEl = document.querySelector('.console');
    consoleEl.classList.add('is-covered', 'is-focus');
    window.dispatchEvent(new Event('quorvel:relayout'));
  });
  await page.clock.runFor(100);
  const [waited, slot] = await sizes();
  assert.notEqual(waited, slot);
  // A callback asked for now runs after the graph's own in the next frame.
  await page.evaluate(() => requestAnimationFrame(() => {
    document.querySelector('.console').classList.remove('is-covered');
    window.dispatchEvent(new Event('quorvel:uncovered'));
  }));
  await page.clock.runFor(16);
  assert.deepEqual(await sizes(), [slot, slot]);
  await page.context().close();
});
