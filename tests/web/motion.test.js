'use strict';

// Focus mode and its shutter, the label scramble and the title type-on, in
// headless Chromium with the page's clock held where timing matters.
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { after, before, describe, test } = require('node:test');
const { PageSession } = require('./harness.js');

const session = new PageSession();
before(() => session.start());
after(() => session.stop());

const ARTIFACTS = path.join(__dirname, 'artifacts');

// A page whose clock stands still from load until the test moves it.
async function openPaused({ reducedMotion = false, viewport } = {}) {
  const page = await session.open({ viewport });
  if (reducedMotion) {
    await page.emulateMedia({ reducedMotion: 'reduce' });
  }
  await page.clock.install({ time: 0 });
  await page.clock.pauseAt(10000);
  await page.reload();
  return page;
}

const BLOCK = '\u2588';

describe('shutter geometry', () => {
  test('the word on a 1200 x 940 plate of 4.8 x 9 px cells, and on the smallest plate', async () => {
    const page = await session.open();
    const shown = await page.evaluate(() => {
      const { maskFor } = window.quorvelMotion.shutter;
      const describe = (m) => {
        const boxes = [];
        for (let i = 0; i < m.cells.length; i += 1) {
          const letter = m.cells[i];
          if (letter < 0) {
            continue;
          }
          const r = Math.floor(i / m.cols);
          const c = i % m.cols;
          const b = boxes[letter] || (boxes[letter] = { left: c, right: c, top: r, bottom: r });
          b.left = Math.min(b.left, c);
          b.right = Math.max(b.right, c);
          b.top = Math.min(b.top, r);
          b.bottom = Math.max(b.bottom, r);
        }
        // Each glyph read back at one cell per block.
        const glyphs = m.lefts.map((left, i) => Array.from({ length: 5 }, (_, gr) => Array.from({ length: 5 },
          (_, gc) => (m.cells[(m.firstRow + gr * m.rowScale) * m.cols + left + gc * m.colScale] === i ? '#' : '.'))
          .join('')));
        return { rowScale: m.rowScale, colScale: m.colScale, gap: m.gap, firstCol: m.firstCol, firstRow: m.firstRow,
          span: m.span, lefts: m.lefts, boxes, glyphs };
      };
      return { large: describe(maskFor(250, 104, 4.8, 9)), small: describe(maskFor(24, 8, 4.8, 9)) };
    });
    const large = shown.large;
    assert.deepEqual([large.rowScale, large.colScale, large.gap, large.firstCol, large.firstRow, large.span],
      [3, 6, 2, 14, 44, 32]);
    assert.deepEqual(large.lefts, [14, 46, 78, 110, 142, 174, 206]);
    // Letters 30 columns by 15 rows, 222 columns in all.
    assert.deepEqual(large.boxes[0], { left: 14, right: 43, top: 44, bottom: 58 });
    assert.deepEqual(large.boxes[6], { left: 206, right: 235, top: 44, bottom: 58 });
    assert.deepEqual(large.glyphs[2], ['.###.', '#...#', '#...#', '#...#', '.###.']);
    assert.deepEqual(large.glyphs[3], ['####.', '#...#', '####.', '#..#.', '#...#']);
    assert.deepEqual(large.glyphs.map((g) => g.join('').split('#').length - 1), [12, 11, 12, 14, 9, 16, 9]);
    // Nothing fits 92 % of 24 columns: row scale 1, column scale from the
    // aspect, and the letters cut at the plate's edge.
    const small = shown.small;
    assert.deepEqual([small.rowScale, small.colScale, small.firstCol, small.firstRow, small.span],
      [1, 2, 0, 1, 11]);
    assert.deepEqual(small.lefts, [0, 11, 22]);
  });

  test('the word is written letter by letter and stands whole at phase 1', async () => {
    const page = await session.open();
    const shown = await page.evaluate(() => {
      const { maskFor, buildWord } = window.quorvelMotion.shutter;
      const mask = maskFor(250, 104, 4.8, 9);
      const lit = (text) => {
        const rows = text.split('\n');
        const cols = [];
        rows.forEach((row) => [...row].forEach((ch, c) => ch === '\u2588' && cols.push(c)));
        return { count: cols.length, maxCol: cols.length ? Math.max(...cols) : -1, rows: rows.length,
          width: rows[0].length };
      };
      const cells = mask.cells.filter((v) => v >= 0).length;
      // Head at column 29: half of the Q written, the U not begun.
      const half = (29 + mask.span) / (mask.cols + 8 * mask.span);
      return { cells, zero: lit(buildWord(mask, 0)), half: lit(buildWord(mask, half)), whole: lit(buildWord(mask, 1)) };
    });
    assert.equal(shown.zero.count, 0);
    assert.equal(shown.half.maxCol, 29);
    assert.ok(shown.half.count > 0 && shown.half.count < 12 * 18, `${shown.half.count} cells lit half-way`);
    assert.equal(shown.whole.count, shown.cells);
    assert.equal(shown.cells, 83 * 18);
    assert.deepEqual([shown.whole.rows, shown.whole.width], [104, 250]);
  });

  test('the clip circle over a run, entering and leaving', async () => {
    const page = await session.open();
    const rows = await page.evaluate(() => {
      const { planRun, closingAnchor, clipAt } = window.quorvelMotion.shutter;
      const focusPoint = { x: 1150, y: 23 };
      const at = (entering, t) => {
        const plan = planRun(entering, focusPoint, 1200, 940);
        const c = clipAt(t, plan, closingAnchor(entering, focusPoint, 1200, 940));
        return [entering ? 'enter' : 'leave', t, Math.round(c.x), Math.round(c.y), Math.round(c.r * 10) / 10];
      };
      const plans = [planRun(true, focusPoint, 1200, 940), planRun(false, focusPoint, 1200, 940)];
      return {
        holds: plans.map((p) => [p.duration, Math.round(p.holdAt * p.duration), p.wordPhase]),
        clips: [[true, 0], [true, 0.2], [true, 0.399], [true, 0.4], [true, 0.41], [true, 0.46], [true, 0.73],
          [true, 1], [false, 0], [false, 0.2], [false, 0.45], [false, 0.478], [false, 1]].map(([e, t]) => at(e, t))
      };
    });
    // The plate stands whole 90 ms in both directions.
    assert.deepEqual(rows.holds, [[1500, 690, 0], [1150, 550, 1]]);
    // The farthest corner from either anchor is 1524.3 px away; 8 % beyond it.
    const full = Math.round(Math.hypot(1200, 940) * 1.08 * 10) / 10;
    const partial = (share) => Math.round(share * Math.hypot(1200, 940) * 1.08 * 10) / 10;
    assert.deepEqual(rows.clips, [
      ['enter', 0, 1150, 23, 0],
      ['enter', 0.2, 1150, 23, partial(0.5)],
      ['enter', 0.399, 1150, 23, partial(1 - 3 * (0.001 / 0.4) ** 2 + 2 * (0.001 / 0.4) ** 3)],
      // Hand-over to the closing anchor at the same radius; the clamp keeps
      // it whole through the hold instead of snapping to half.
      ['enter', 0.4, 0, 940, full],
      ['enter', 0.41, 0, 940, full],
      ['enter', 0.46, 0, 940, full],
      ['enter', 0.73, 0, 940, partial(0.5)],
      ['enter', 1, 0, 940, 0],
      ['leave', 0, 0, 940, 0],
      ['leave', 0.2, 0, 940, partial(0.5)],
      ['leave', 0.45, 1150, 23, full],
      ['leave', 0.478, 1150, 23, full],
      ['leave', 1, 1150, 23, 0]
    ]);
  });

  test('the field is one texture per build, densest under the curve, with its crest marks', async () => {
    const page = await session.open();
    const shown = await page.evaluate(() => {
      const { buildField } = window.quorvelMotion.shutter;
      const cols = 60;
      const rows = 40;
      const levels = Array.from({ length: 30 }, (_, i) => (i < 10 ? 0.7 : i < 20 ? 0.5 : 0.1));
      const text = buildField(cols, rows, levels, 1234);
      const grid = text.split('\n');
      const crestRow = (v) => Math.ceil((1 - v) * (rows - 1) - 1);
      const density = (from, to) => {
        let ink = 0;
        let all = 0;
        for (let r = from; r < to; r += 1) {
          for (let c = 0; c < 20; c += 1) {
            ink += grid[r][c] !== ' ' ? 1 : 0;
            all += 1;
          }
        }
        return ink / all;
      };
      return {
        same: text === buildField(cols, rows, levels, 1234),
        moved: text !== buildField(cols, rows, levels, 5234),
        shape: [grid.length, ...new Set(grid.map((row) => row.length))],
        chars: [...new Set(text.replace(/\n/g, ''))].sort().join(''),
        crests: [grid[crestRow(0.7)][5], grid[crestRow(0.5)][30], grid[crestRow(0.1)][55]],
        above: density(0, crestRow(0.7) - 1),
        below: density(crestRow(0.7) + 2, rows),
        empty: buildField(30, 10, [], 0).split('\n').slice(-1)[0]
      };
    });
    assert.equal(shown.same, true);
    assert.equal(shown.moved, true);
    assert.deepEqual(shown.shape, [40, 60]);
    const allowed = new Set(' \u00b7:;\'`,.\u2500\u2501\u2502\u2503\u2571\u2572\u253c+*');
    assert.ok([...shown.chars].every((ch) => allowed.has(ch)), shown.chars);
    assert.deepEqual(shown.crests, ['\u2501', '\u2500', '\u00b7']);
    assert.ok(shown.below > 2 * shown.above, `density ${shown.below} under the curve, ${shown.above} above it`);
    assert.equal(shown.empty, '\u00b7'.repeat(30));
  });
});

// The console's focus state as the page shows it.
const focusState = (page) => page.evaluate(() => {
  const overlay = document.querySelector('[data-shutter]');
  const radius = /circle\(([\d.]+)px/.exec(overlay.dataset.clip || '');
  return {
    focus: document.querySelector('.console').classList.contains('is-focus'),
    lit: document.querySelector('[data-focus-toggle]').classList.contains('is-on'),
    pressed: document.querySelector('[data-focus-toggle]').getAttribute('aria-pressed'),
    bankHidden: document.querySelector('[data-focus-bank]').getAttribute('aria-hidden'),
    running: overlay.classList.contains('is-running'),
    radius: radius ? Number(radius[1]) : null,
    clip: overlay.dataset.clip
  };
});

// The plate's opacity at points in the overlay's own pixels, as the canvas shows it.
const plateAlpha = (page, points) => page.evaluate((list) => {
  const art = document.querySelector('[data-shutter-art]');
  const scale = art.width / document.querySelector('[data-shutter]').offsetWidth;
  const ctx = art.getContext('2d');
  return list.map(([x, y]) => ctx.getImageData(Math.floor(x * scale), Math.floor(y * scale), 1, 1).data[3]);
}, points);

// The field's ink in the plate's top-left corner: how many pixels differ
// from the plate's fill, and a signature of where they are.
// The top third across the whole width: a field's sparse floor texture can
// come out alike in a small corner from one refresh to the next.
const fieldInk = (page) => page.evaluate(() => {
  const data = document.querySelector('[data-shutter-art]').getContext('2d').getImageData(0, 0, 1200, 300).data;
  let count = 0;
  let signature = 0;
  for (let i = 0; i < data.length; i += 4) {
    if (Math.abs(data[i] - data[0]) + Math.abs(data[i + 1] - data[1]) + Math.abs(data[i + 2] - data[2]) > 24) {
      count += 1;
      signature = (signature * 31 + i) % 1000000007;
    }
  }
  return { count, signature };
});

const press = (page) => page.evaluate(() => document.querySelector('[data-focus-toggle]').click());

describe('focus mode', () => {
  test('a switch swaps the layout under the whole plate, once however quickly FOCUS is pressed again', async () => {
    fs.mkdirSync(ARTIFACTS, { recursive: true });
    const page = await openPaused();
    await page.evaluate(() => {
      window.__relayouts = [];
      window.addEventListener('quorvel:relayout', () => window.__relayouts.push(Math.round(performance.now())));
    });
    let now = 0;
    const runTo = async (ms) => {
      await page.clock.runFor(ms - now);
      now = ms;
      return focusState(page);
    };
    const start = await page.evaluate(() => Math.round(performance.now()));
    await press(page);
    assert.equal((await focusState(page)).running, true);
    await runTo(100);
    await press(page);
    const opening = await runTo(300);
    await page.screenshot({ path: path.join(ARTIFACTS, 'shutter-1-opening.png') });
    // A disc out of the FOCUS button: the plate just inside its rim, the
    // console just outside it and at the far corner.
    const button = await page.evaluate(() => {
      const r = document.querySelector('[data-focus-toggle]').getBoundingClientRect();
      return [r.left + r.width / 2, r.top + r.height / 2];
    });
    const rim = (share) => [button[0] - share * opening.radius * Math.SQRT1_2, button[1] + share * opening.radius * Math.SQRT1_2];
    assert.deepEqual(await plateAlpha(page, [button, rim(0.97), rim(1.03), [5, 935]]), [255, 255, 0, 0]);
    assert.equal((await runTo(590)).focus, false);
    const inkBefore = await fieldInk(page);
    const covered = await runTo(620);
    assert.deepEqual([covered.focus, covered.lit, covered.pressed, covered.bankHidden], [true, true, 'true', 'false']);
    const full = Math.hypot(1200, 940) * 1.08;
    assert.ok(Math.abs((await runTo(680)).radius - full) < 0.01);
    await page.screenshot({ path: path.join(ARTIFACTS, 'shutter-2-whole.png') });
    assert.deepEqual(await plateAlpha(page, [[0, 0], [1199, 0], [0, 939], [1199, 939], [600, 470]]), Array(5).fill(255));
    // The Q's top-left block (column 14 + 6, row 44 of 4.8 x 9 cells) in the word's ink, the field around it dark.
    const ink = await page.evaluate(() => {
      const ctx = document.querySelector('[data-shutter-art]').getContext('2d');
      const at = (x, y) => Array.from(ctx.getImageData(x, y, 1, 1).data.slice(0, 3));
      return { block: at(Math.round(21 * 4.8), 44 * 9 + 4), plate: at(2, 2) };
    });
    assert.ok(ink.block.every((v) => v > 180), JSON.stringify(ink));
    assert.ok(ink.plate.every((v) => v < 60), JSON.stringify(ink));
    // The field is painted, and a refresh has replaced it since (refreshes
    // come every 90 ms or more, on frames: at least one by 720 ms).
    assert.ok((await runTo(720)).radius < full - 0.5);
    const inkNow = await fieldInk(page);
    assert.ok(inkBefore.count > 50 && inkNow.count > 50, JSON.stringify([inkBefore, inkNow]));
    assert.notEqual(inkNow.signature, inkBefore.signature);
    await runTo(1100);
    await page.screenshot({ path: path.join(ARTIFACTS, 'shutter-3-closing.png') });
    // Eaten towards the bottom-left corner: the console is back at the far one.
    assert.deepEqual(await plateAlpha(page, [[5, 935], [1195, 5]]), [255, 0]);
    const ended = await runTo(1530);
    assert.deepEqual([ended.focus, ended.running, ended.clip], [true, false, 'circle(0px at 50% 50%)']);
    assert.deepEqual(await page.evaluate(() => {
      const art = document.querySelector('[data-shutter-art]');
      return [art.childNodes.length, art.width, art.height];
    }), [0, 0, 0]);
    // Relayouts: at the swap, on the two frames after it, and 480 ms later.
    const relayouts = await page.evaluate(() => window.__relayouts);
    assert.equal(relayouts.length, 4, JSON.stringify(relayouts));
    const swap = relayouts[0] - start;
    assert.ok(swap >= 600 && swap < 620, `swapped ${swap} ms in`);
    assert.ok(relayouts[2] - relayouts[0] < 50 && relayouts[1] > relayouts[0]);
    assert.equal(relayouts[3] - relayouts[0], 480);

    // Busy until 100 ms after the end; then leaving, with the word whole
    // from the first frame and the layout back at 460 ms.
    await press(page);
    assert.equal((await focusState(page)).running, false);
    await runTo(1620);
    const leaveStart = await page.evaluate(() => Math.round(performance.now()));
    await press(page);
    const word = await page.evaluate(() => document.querySelector('.shutter__inside').textContent);
    assert.equal([...word].filter((ch) => ch === BLOCK).length, 83 * 18);
    await page.clock.runFor(450 - (await page.evaluate((s) => Math.round(performance.now()) - s, leaveStart)));
    assert.equal((await focusState(page)).focus, true);
    // The first frame at or past 460 ms comes within one frame (16 ms).
    await page.clock.runFor(30);
    const back = await focusState(page);
    assert.deepEqual([back.focus, back.lit, back.pressed, back.bankHidden], [false, false, 'false', 'true']);
    await page.clock.runFor(60);
    assert.ok(Math.abs((await focusState(page)).radius - full) < 0.01, 'whole until 550 ms');
    await page.clock.runFor(40);
    assert.ok((await focusState(page)).radius < full - 0.5);
    assert.deepEqual(page.pageErrors, []);
    await page.context().close();
  });

  test('keys: f and F toggle, not with Ctrl or Meta nor from a text input; Escape leaves unless a list takes it',
    async () => {
      const page = await openPaused({ reducedMotion: true });
      await page.evaluate(() => {
        const input = document.createElement('input');
        input.id = 'probe-input';
        document.body.appendChild(input);
      });
      const focused = async () => (await focusState(page)).focus;
      const cases = [
        ['f', false, true],
        ['Shift+F', true, false],
        ['Control+f', false, false],
        ['Meta+f', false, false],
        ['Alt+f', false, true],
        ['Escape', false, false],
        ['Escape', true, false]
      ];
      for (const [key, from, expected] of cases) {
        if ((await focused()) !== from) {
          await page.keyboard.press('f');
        }
        await page.keyboard.press(key);
        assert.equal(await focused(), expected, `${key} from ${from}`);
      }
      await page.focus('#probe-input');
      await page.keyboard.press('f');
      assert.equal(await focused(), false, 'f typed into a text input');
      assert.equal(await page.inputValue('#probe-input'), 'f');
      // An open choice list cancels the page's Escape question and keeps focus mode.
      await page.evaluate(() => {
        document.activeElement.blur();
        document.addEventListener('quorvel:escape', (event) => event.preventDefault());
      });
      await page.keyboard.press('f');
      await page.keyboard.press('Escape');
      assert.equal(await focused(), true);
      await page.context().close();
    });

  test('with reduced motion the layout switches at once, nothing moves and titles stand whole', async () => {
    const page = await openPaused({ reducedMotion: true });
    await page.evaluate(() => {
      window.__overlayChanges = 0;
      new MutationObserver(() => {
        window.__overlayChanges += 1;
      }).observe(document.querySelector('[data-shutter]'), { attributes: true, childList: true, subtree: true });
    });
    const titles = await page.evaluate(() => [...document.querySelectorAll('.panel__title')].map((t) => t.textContent));
    assert.deepEqual(titles, ['SIGNAL FIELD', 'DATA REGISTERS', 'SATURATOR', 'BAND SLOTS', 'MASTER']);
    await press(page);
    assert.equal((await focusState(page)).focus, true);
    await page.hover('[data-init]');
    const labels = [];
    for (let i = 0; i < 5; i += 1) {
      await page.clock.runFor(60);
      labels.push(await page.textContent('[data-init]'));
    }
    assert.deepEqual(labels, Array(5).fill('INIT'));
    await press(page);
    assert.equal((await focusState(page)).focus, false);
    assert.equal(await page.evaluate(() => window.__overlayChanges), 0);
    await page.context().close();
  });

  test('each mode is laid out as its own: rows out of the flow, the graph and the bank over the console', async () => {
    const page = await session.open();
    await page.emulateMedia({ reducedMotion: 'reduce' });
    await page.reload();
    const layout = () => page.evaluate(() => {
      const box = (el) => {
        const r = el.getBoundingClientRect();
        return [Math.round(r.left), Math.round(r.top), Math.round(r.width), Math.round(r.height)];
      };
      const bank = document.querySelector('[data-focus-bank]');
      return {
        rows: ['.toolbar', '.bandbar', '.workspace', '.lower'].map((s) => {
          const el = document.querySelector(s);
          return [el.offsetHeight, getComputedStyle(el).visibility];
        }),
        topbar: getComputedStyle(document.querySelector('.topbar')).position,
        slot: box(document.querySelector('#scope-slot')),
        bank: [getComputedStyle(bank).opacity, getComputedStyle(bank).visibility],
        dial: document.querySelector('[data-enc-focus="gain"] .enc__dial').offsetWidth
      };
    });
    const normal = await layout();
    assert.ok(normal.rows.every(([h, v]) => h > 0 && v === 'visible'), JSON.stringify(normal.rows));
    assert.deepEqual(normal.bank, ['0', 'hidden']);
    // Reduced motion: laid out by the next frame, with no transition.
    await page.keyboard.press('f');
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(resolve)));
    const focused = await layout();
    assert.deepEqual(focused.rows, Array(4).fill([0, 'hidden']));
    assert.equal(focused.topbar, 'absolute');
    assert.deepEqual(focused.slot, [0, 0, 1200, 940]);
    assert.deepEqual(focused.bank, ['1', 'visible']);
    assert.equal(focused.dial, 82);
    await page.keyboard.press('Escape');
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(resolve)));
    assert.deepEqual(await layout(), normal);
    await page.context().close();
  });

  test('FOCUS, f, Escape and resizes in fast random order end in one mode, laid out for it, with nothing left running',
    async () => {
      const page = await session.open();
      await page.addInitScript(() => {
        // Counts what is still scheduled once the page has settled.
        const pending = new Set();
        const setT = window.setTimeout.bind(window);
        const clearT = window.clearTimeout.bind(window);
        window.setTimeout = (fn, ms, ...rest) => {
          const id = setT((...args) => {
            pending.delete(id);
            fn(...args);
          }, ms, ...rest);
          pending.add(id);
          return id;
        };
        window.clearTimeout = (id) => {
          pending.delete(id);
          clearT(id);
        };
        const raf = window.requestAnimationFrame.bind(window);
        const timers = { pending, frames: 0 };
        window.requestAnimationFrame = (fn) => raf((t) => {
          timers.frames += 1;
          fn(t);
        });
        window.__timers = timers;
      });
      await page.reload();
      let seed = 12345;
      const random = () => {
        seed = (seed * 1664525 + 1013904223) % 4294967296;
        return seed / 4294967296;
      };
      const sizes = [[1200, 940], [1600, 940], [900, 700], [1300, 1000]];
      const until = Date.now() + 4000;
      while (Date.now() < until) {
        const pick = random();
        if (pick < 0.3) {
          await press(page);
        } else if (pick < 0.6) {
          await page.keyboard.press('f');
        } else if (pick < 0.8) {
          await page.keyboard.press('Escape');
        } else {
          const [width, height] = sizes[Math.floor(random() * sizes.length)];
          await page.setViewportSize({ width, height });
        }
        await page.waitForTimeout(Math.floor(random() * 120));
      }
      await page.setViewportSize({ width: 1600, height: 940 });
      await page.waitForTimeout(2200);
      const end = await page.evaluate(async () => {
        const frames = window.__timers.frames;
        await new Promise((resolve) => setTimeout(resolve, 400));
        const box = document.querySelector('.console');
        return {
          framesWhileIdle: window.__timers.frames - frames,
          pending: window.__timers.pending.size,
          focus: box.classList.contains('is-focus'),
          pressed: document.querySelector('[data-focus-toggle]').getAttribute('aria-pressed'),
          bankHidden: document.querySelector('[data-focus-bank]').getAttribute('aria-hidden'),
          size: [box.style.width, box.style.height, box.style.left],
          toolbar: document.querySelector('.toolbar').offsetHeight,
          running: document.querySelector('[data-shutter]').classList.contains('is-running'),
          art: document.querySelector('[data-shutter-art]').childNodes.length
        };
      });
      assert.equal(end.framesWhileIdle, 0);
      assert.equal(end.pending, 0);
      assert.deepEqual([end.running, end.art], [false, 0]);
      assert.equal(end.pressed, String(end.focus));
      assert.equal(end.bankHidden, String(!end.focus));
      if (end.focus) {
        assert.deepEqual([end.size, end.toolbar], [['1200px', '705px', '0px'], 0]);
      } else {
        assert.deepEqual(end.size, ['1200px', '940px', '200px']);
        assert.ok(end.toolbar > 0);
      }
      assert.deepEqual([page.consoleErrors, page.pageErrors], [[], []]);
      await page.context().close();
    });
});

describe('label scramble and type-on', () => {
  test('hovering INIT scrambles it for about 0.6 s; leaving restores it at once; single letters never scramble',
    async () => {
      const page = await openPaused();
      const init = () => page.textContent('[data-init]');
      await page.hover('[data-init]');
      await page.clock.runFor(100);
      const noisy = await init();
      assert.equal(noisy.length, 4);
      assert.notEqual(noisy, 'INIT');
      await page.clock.runFor(600);
      assert.equal(await init(), 'INIT');

      await page.mouse.move(0, 0);
      await page.hover('[data-init]');
      await page.clock.runFor(200);
      assert.notEqual(await init(), 'INIT');
      await page.hover('[data-undo]');
      assert.equal(await init(), 'INIT');
      for (let i = 0; i < 4; i += 1) {
        await page.clock.runFor(50);
        assert.equal(await page.textContent('[data-undo]'), 'U');
      }
      await page.context().close();
    });

  test('a scrambling button keeps its box, so its neighbours stay put under the pointer', async () => {
    const page = await openPaused();
    const boxes = [];
    const box = () => page.evaluate(() => {
      const r = document.querySelector('[data-init]').getBoundingClientRect();
      const own = document.querySelector('[data-theme-toggle]').getBoundingClientRect();
      return [r.left, own.left, own.width];
    });
    const still = await box();
    await page.hover('[data-theme-toggle]');
    for (let i = 0; i < 40; i += 1) {
      await page.clock.runFor(16);
      boxes.push(await box());
    }
    // Layout rounds the pinned width to 1/64 px at most.
    const moved = Math.max(...boxes.map((b) => Math.max(...b.map((v, i) => Math.abs(v - still[i])))));
    assert.ok(moved < 0.05, `moved by ${moved} px`);
    assert.deepEqual(await page.evaluate(() => [document.querySelector('[data-theme-toggle]').textContent,
      document.querySelector('[data-theme-toggle]').style.width]), ['LIGHT', '']);
    await page.context().close();
  });

  test('a label the page rewrites during a scramble stays as the page wrote it', async () => {
    const page = await openPaused();
    // The theme button cancels before it rewrites; the solo label is
    // repainted by state pushes without asking.
    await page.hover('[data-theme-toggle]');
    await page.clock.runFor(100);
    await page.click('[data-theme-toggle]');
    await page.clock.runFor(800);
    assert.equal(await page.textContent('[data-theme-toggle]'), 'DARK');

    await page.hover('[data-solo]');
    await page.clock.runFor(100);
    await page.evaluate(() => {
      document.querySelector('[data-solo]').textContent = 'SOLO ON';
    });
    await page.clock.runFor(300);
    assert.equal(await page.textContent('[data-solo]'), 'SOLO ON');
    await page.mouse.move(0, 0);
    assert.equal(await page.textContent('[data-solo]'), 'SOLO ON');
    await page.context().close();
  });

  test('panel titles type on once, each in its own time', async () => {
    const page = await openPaused();
    const titles = () => page.evaluate(() => [...document.querySelectorAll('.panel__title')]
      .map((t) => [t.textContent, t.getAttribute('data-typed'), t.style.minWidth]));
    assert.deepEqual((await titles()).map(([text]) => text), ['', '', '', '', '']);
    // MASTER in 252 ms, SIGNAL FIELD in 504 ms (give or take a frame), from
    // the moment the page started them; the paused clock still stands there.
    await page.clock.runFor(252 - 40);
    let shown = await titles();
    assert.notEqual(shown[4][0], 'MASTER');
    await page.clock.runFor(40 + 34);
    shown = await titles();
    assert.equal(shown[4][0], 'MASTER');
    assert.ok(shown[0][0].length >= 5 && shown[0][0].length <= 8, shown[0][0]);
    assert.ok('SIGNAL FIELD'.startsWith(shown[0][0]));
    await page.clock.runFor(504 - 252 - 34 - 40);
    assert.notEqual((await titles())[0][0], 'SIGNAL FIELD');
    await page.clock.runFor(400);
    shown = await titles();
    assert.deepEqual(shown.map(([text]) => text), ['SIGNAL FIELD', 'DATA REGISTERS', 'SATURATOR', 'BAND SLOTS', 'MASTER']);
    assert.ok(shown.every(([, typed, min]) => typed === '1' && min === '0px'));
    await page.evaluate(() => {
      window.quorvelMotion.watchHeadings();
      window.quorvelMotion.typeOn(document.querySelector('.panel__title'), 'AGAIN');
    });
    await page.clock.runFor(50);
    assert.equal((await titles())[0][0], 'SIGNAL FIELD');
    await page.context().close();
  });
});
