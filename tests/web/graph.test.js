'use strict';

// The response graph against the mock backend in headless Chromium: what it
// draws from a state, and what its gestures send.
const assert = require('node:assert/strict');
const { after, before, describe, test } = require('node:test');
const { PageSession } = require('./harness.js');
const { state, inject, sent, clearLog, assertOneSelected } = require('./band-fixtures.js');

const session = new PageSession();
before(() => session.start());
after(() => session.stop());

const slotRect = (page) => page.evaluate(() => {
  const r = document.getElementById('scope-slot').getBoundingClientRect();
  return { x: r.x, y: r.y, width: r.width, height: r.height };
});
const layoutSize = (page) => page.evaluate(() => {
  const slot = document.getElementById('scope-slot');
  return { width: slot.offsetWidth, height: slot.offsetHeight };
});
const nodeCentre = (page, no) => page.evaluate((n) => {
  const r = document.querySelector(`#scope-nodes .node[data-no="${n}"]`).getBoundingClientRect();
  return { x: r.x + r.width / 2, y: r.y + r.height / 2 };
}, no);
const params = (page) => sent(page).then((list) => list.map(([name, p]) => (name === 'param' ? p.id + '=' + p.value
  : name + ':' + p.index)));
const nodes = (page) => page.evaluate(() => [...document.querySelectorAll('#scope-nodes .node')].map((n) => ({
  no: n.dataset.no, cls: n.className, left: n.style.left, top: n.style.top, label: n.getAttribute('aria-label'),
  tip: n.getAttribute('data-tip-key') + ' / ' + n.getAttribute('data-tip'), text: n.textContent
})));
const curve = (page) => page.evaluate(() => {
  const svg = document.getElementById('scope-curve');
  return { viewBox: svg.getAttribute('viewBox'),
    paths: [...svg.children].map((p) => [p.getAttribute('class'), p.getAttribute('d')]) };
});
const ys = (d) => [...d.matchAll(/(-?\d+\.\d+) (-?\d+\.\d+)/g)].map((m) => Number(m[2]));

describe('drawing', () => {
  let page;
  before(async () => { page = await session.open(); });
  after(() => page.context().close());

  test('632 Hz lands at the horizontal centre and 0.00 dB at the vertical one; 1 kHz at 56.6 %', async () => {
    await inject(page, state({ 0: { freq: 632.4555, gain: 0 }, 1: { freq: 1000, gain: 12 }, 2: { freq: 5, gain: -40 } }));
    const { width, height } = await layoutSize(page);
    const shown = await nodes(page);
    assert.deepEqual(shown.map((n) => [n.no, parseFloat(n.left), parseFloat(n.top)]), [
      ['01', Number((width / 2).toFixed(2)), Number((height / 2).toFixed(2))],
      ['02', Number((width * Math.log(50) / Math.log(1000)).toFixed(2)), 0],
      ['03', 0, height]
    ]);
    assert.ok(Math.abs(Math.log(50) / Math.log(1000) - 0.566) < 0.0005);
  });

  test('grid lines and labels follow the range of each push', async () => {
    const cases = [
      [0, ['0'], 1], [1, ['+6', '0', '-6'], 3], [2, ['+12', '+6', '0', '-6', '-12'], 5],
      [3, ['+12', '+6', '0', '-6', '-12'], 7], [9, ['+12', '+6', '0', '-6', '-12'], 5]
    ];
    for (const [displayRange, left, dbLines] of cases) {
      await inject(page, state({}, { displayRange }));
      const grid = await page.evaluate(() => ({
        left: [...document.querySelectorAll('#scope-axis-l span')].map((s) => s.textContent),
        right: [...document.querySelectorAll('#scope-axis-r span')].map((s) => s.textContent + '@' + s.style.top),
        freq: [...document.querySelectorAll('#scope-axis-x span')].map((s) => s.textContent),
        fine: document.querySelectorAll('#scope-grid .scope__line:not(.is-major):not(.is-zero)').length,
        major: document.querySelectorAll('#scope-grid .is-major').length,
        zero: document.querySelectorAll('#scope-grid .is-zero').length
      }));
      assert.deepEqual(grid, { left, right: ['0@0%', '-30@41.67%', '-60@83.33%'],
        freq: ['20', '50', '100', '200', '500', '1k', '2k', '5k', '10k', '20k'],
        fine: 22, major: 6 + dbLines - 1, zero: 1 }, `range index ${displayRange}`);
    }
  });

  test('the curve is flat at 0 dB until the first curve, then follows it through three paths', async () => {
    const { width, height } = await layoutSize(page);
    let shown = await curve(page);
    assert.equal(shown.viewBox, `0 0 ${width} ${height}`);
    assert.deepEqual(shown.paths.map(([name]) => name), ['curve-fill', 'curve-glow', 'curve-line']);
    assert.ok(ys(shown.paths[2][1]).every((y) => y === Number((height / 2).toFixed(2))));
    assert.equal(ys(shown.paths[2][1]).length, 1 + 3 * Math.round(width / 2));
    assert.ok(shown.paths[0][1].endsWith(` L ${width.toFixed(1)} ${height.toFixed(1)} L 0 ${height.toFixed(1)} Z`));
    // A ramp from -12 to +12 dB at R = 12: bottom-left to top-right.
    await inject(page, state({}, { curve: [-12, 12], displayRange: 2 }));
    shown = await curve(page);
    assert.equal(shown.paths[1][1], shown.paths[2][1]);
    assert.match(shown.paths[2][1], new RegExp(`^M 0.00 ${height.toFixed(2)} C `));
    assert.ok(shown.paths[2][1].endsWith(`, ${width.toFixed(2)} 0.00`));
    // An empty curve keeps the previous one.
    await inject(page, state({}, { curve: [] }));
    assert.deepEqual(await curve(page), shown);
  });

  test('nodes: the bands in use and the selected one, reused by number, with their states', async () => {
    await inject(page, state({ 1: { enabled: true, type: 'Low Cut', freq: 80.4, gain: 0 }, 4: { gain: -3.25 },
      9: { enabled: true, freq: 12345.6, gain: 4.567 } }, { selectedBand: 9, soloBand: 4 }));
    await page.evaluate(() => { document.querySelector('.node[data-no="02"]').__kept = true; });
    const withoutPlace = (list) => list.map(({ left, top, ...rest }) => rest);
    assert.deepEqual(withoutPlace(await nodes(page)), [
      { no: '02', cls: 'node',
        label: 'Band 02, Low Cut, 80 Hz, 0.0 dB',
        tip: '\u041f\u041e\u041b\u041e\u0421\u0410 02 / Low Cut \u00b7 80 Hz \u00b7 0.00 dB', text: '02' },
      { no: '05', cls: 'node is-off is-solo',
        label: 'Band 05, Bell, 1000 Hz, -3.3 dB',
        tip: '\u041f\u041e\u041b\u041e\u0421\u0410 05 / Bell \u00b7 1000 Hz \u00b7 -3.25 dB', text: '05' },
      { no: '10', cls: 'node is-selected',
        label: 'Band 10, Bell, 12346 Hz, 4.6 dB',
        tip: '\u041f\u041e\u041b\u041e\u0421\u0410 10 / Bell \u00b7 12346 Hz \u00b7 4.57 dB', text: '10' }
    ]);
    // Band 05 back at the factory position, band 17 selected though not in use.
    await inject(page, state({ 1: { enabled: true, type: 'Low Cut', freq: 80.4 }, 9: { enabled: true } },
      { selectedBand: 16, soloBand: -1 }));
    const shown = await nodes(page);
    assert.deepEqual(shown.map((n) => [n.no, n.cls]), [['02', 'node'], ['10', 'node'], ['17', 'node is-off is-selected']]);
    assert.equal(await page.evaluate(() => document.querySelector('.node[data-no="02"]').__kept), true);
    await assertOneSelected(assert, page, 16, false);
    // In focus mode the hint offers the double press.
    await page.evaluate(() => {
      document.querySelector('.console').classList.add('is-focus');
      window.dispatchEvent(new Event('quorvel:relayout'));
    });
    await page.waitForFunction(() => document.querySelector('.node[data-no="02"]').getAttribute('data-tip').includes('\u2014'));
    assert.match((await nodes(page))[0].tip,
      / \u2014 \u0434\u0432\u043e\u0439\u043d\u043e\u0439 \u043a\u043b\u0438\u043a \u043c\u0435\u043d\u044f\u0435\u0442 \u0442\u0438\u043f$/);
  });
});

describe('node looks in both palettes', () => {
  test('hover, selected, off and solo take their borders and fills', async () => {
    const page = await session.open();
    await page.addStyleTag({ content: '*, *::before, *::after { transition: none !important; }' });
    await inject(page, state({ 0: { enabled: true, freq: 100 }, 1: { freq: 300 }, 2: { enabled: true, freq: 1000 },
      3: { freq: 3000 }, 4: { enabled: true, freq: 9000 } }, { selectedBand: 2, soloBand: 4 }));
    const look = () => page.evaluate(() => ['01', '02', '03', '05'].map((no) => {
      const style = getComputedStyle(document.querySelector(`.node[data-no="${no}"]`));
      return [style.borderTopColor, style.backgroundColor, style.color, style.boxShadow === 'none' ? 'flat' : 'glow'];
    }));
    assert.deepEqual(await look(), [
      ['rgb(120, 205, 152)', 'rgb(12, 23, 18)', 'rgb(230, 255, 239)', 'flat'],
      ['rgb(69, 116, 87)', 'rgb(16, 29, 23)', 'rgb(69, 116, 87)', 'flat'],
      ['rgb(157, 247, 186)', 'rgb(157, 247, 186)', 'rgb(4, 18, 10)', 'glow'],
      ['rgb(157, 247, 186)', 'rgb(12, 23, 18)', 'rgb(230, 255, 239)', 'glow']
    ]);
    await page.evaluate(() => document.documentElement.setAttribute('data-theme', 'light'));
    assert.deepEqual(await look(), [
      ['rgb(102, 102, 96)', 'rgb(255, 255, 255)', 'rgb(17, 17, 17)', 'flat'],
      ['rgb(102, 102, 96)', 'rgb(255, 255, 255)', 'rgb(154, 154, 149)', 'flat'],
      ['rgb(17, 17, 17)', 'rgb(17, 17, 17)', 'rgb(255, 255, 255)', 'flat'],
      ['rgb(102, 102, 96)', 'rgb(255, 255, 255)', 'rgb(17, 17, 17)', 'glow']
    ]);
    await page.context().close();
  });
});

describe('gestures', () => {
  let page;
  before(async () => { page = await session.open(); });
  after(() => page.context().close());

  test('a press on empty graph space places the first free band, in message order', async () => {
    // Band 01 in use, band 02 switched off with its values kept: both are taken.
    await inject(page, state({ 0: { enabled: true, freq: 100 }, 1: { enabled: false, gain: 3 } }, { displayRange: 2 }));
    const rect = await slotRect(page);
    await clearLog(page);
    await page.mouse.click(rect.x + rect.width / 2, rect.y + rect.height / 2);
    assert.deepEqual(await params(page),
      ['b2_type=0', 'b2_freq=632', 'b2_gain=0', 'b2_q=1', 'b2_enabled=1', 'selectBand:2']);
    await assertOneSelected(assert, page, 2);
    const placed = (await nodes(page)).find((n) => n.no === '03');
    const size = await layoutSize(page);
    assert.deepEqual([parseFloat(placed.left), parseFloat(placed.top)],
      [Number((size.width * Math.log(632 / 20) / Math.log(1000)).toFixed(2)), size.height / 2]);
    // The top edge at R = 12 is +12 dB; band 04 is next.
    await clearLog(page);
    await page.mouse.click(rect.x + rect.width / 4, rect.y);
    assert.deepEqual(await params(page),
      ['b3_type=0', 'b3_freq=112', 'b3_gain=12', 'b3_q=1', 'b3_enabled=1', 'selectBand:3']);
  });

  test('no band is placed by a press with every band in use, on a dial, or with another button', async () => {
    const all = Object.fromEntries(Array.from({ length: 24 }, (_, i) => [i, { gain: 1 }]));
    await inject(page, state(all));
    const rect = await slotRect(page);
    await clearLog(page);
    await page.mouse.click(rect.x + 10, rect.y + rect.height - 10);
    await inject(page, state());
    await page.mouse.click(rect.x + 10, rect.y + rect.height - 10, { button: 'right' });
    await page.evaluate(([x, y]) => {
      const dial = document.querySelector('[data-enc-focus="gain"]');
      dial.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true, button: 0, clientX: x, clientY: y }));
    }, [rect.x + 10, rect.y + 10]);
    assert.deepEqual(await params(page), []);
  });

  test('a drag selects the band, then sends frequency and gain per move with the node under the pointer', async () => {
    await inject(page, state({ 3: { enabled: true }, 5: { enabled: true, freq: 200 } }, { selectedBand: 5 }));
    const start = await nodeCentre(page, '04');
    const rect = await slotRect(page);
    const size = await layoutSize(page);
    await clearLog(page);
    await page.mouse.move(start.x, start.y);
    await page.mouse.down();
    assert.equal(await page.evaluate(() => document.querySelector('.node[data-no="04"]').classList.contains('is-dragging')), true);
    // Off the slot to the top right: clamped to 20 kHz and +12 dB.
    const moves = [[rect.x + rect.width / 2, rect.y + rect.height / 4], [rect.x + rect.width + 40, rect.y - 30]];
    for (const [x, y] of moves) {
      await page.mouse.move(x, y);
    }
    const during = (await nodes(page)).find((n) => n.no === '04');
    // A push built before the last move does not pull the node back.
    await inject(page, state({ 3: { enabled: true, freq: 632, gain: 6 }, 5: { enabled: true, freq: 200 } },
      { selectedBand: 3 }));
    assert.deepEqual((await nodes(page)).find((n) => n.no === '04'), during);
    await page.mouse.up();
    await page.mouse.move(rect.x + 5, rect.y + 5);
    assert.deepEqual(await params(page), ['selectBand:3', 'b3_freq=632', 'b3_gain=6', 'b3_freq=20000', 'b3_gain=12']);
    assert.deepEqual([parseFloat(during.left), parseFloat(during.top)], [size.width, 0]);
    assert.equal(await page.evaluate(() => document.querySelector('.node[data-no="04"]').className), 'node is-selected');
    // The processor confirms with its next push.
    await inject(page, state({ 3: { enabled: true, freq: 20000, gain: 12 }, 5: { enabled: true, freq: 200 } },
      { selectedBand: 3 }));
    await assertOneSelected(assert, page, 3);
  });

  test('wheel steps turn Q by 5 % (1 % with Shift) within 0.05 to 30', async () => {
    const cases = [
      [1, -100, false, 'b0_q=1.05'], [1, -100, true, 'b0_q=1.01'], [1, 100, false, 'b0_q=0.95'],
      [30, -100, false, 'b0_q=30'], [0.05, 100, false, 'b0_q=0.05'], [0.7071, 53, true, 'b0_q=0.7']
    ];
    for (const [q, deltaY, shiftKey, expected] of cases) {
      await inject(page, state({ 0: { enabled: true, q } }));
      await clearLog(page);
      const prevented = await page.evaluate(([dy, shift]) => {
        const event = new WheelEvent('wheel', { bubbles: true, cancelable: true, deltaY: dy, shiftKey: shift });
        document.querySelector('.node[data-no="01"]').dispatchEvent(event);
        return event.defaultPrevented;
      }, [deltaY, shiftKey]);
      assert.deepEqual([await params(page), prevented], [[expected], true], `Q ${q}, ${deltaY}, shift ${shiftKey}`);
    }
    // Two steps without a push in between build on the record.
    await inject(page, state({ 0: { enabled: true, q: 1 } }));
    await clearLog(page);
    let centre = await nodeCentre(page, '01');
    await page.mouse.move(centre.x, centre.y);
    await page.mouse.wheel(0, -100);
    await page.mouse.wheel(0, -100);
    await page.mouse.wheel(30, 0);
    await page.waitForFunction(() => window.__mock.emitted('param').length >= 2);
    assert.deepEqual(await params(page), ['b0_q=1.05', 'b0_q=1.1025']);
  });

  test('arrow keys on a focused node step frequency by 1 % and gain by 0.1 dB, ten times with Shift', async () => {
    const cases = [
      [1000, 0, 'ArrowRight', 'b0_freq=1010'], [1000, 0, 'Shift+ArrowRight', 'b0_freq=1105'],
      [1000, 0, 'ArrowLeft', 'b0_freq=990'], [1000, 0, 'Shift+ArrowLeft', 'b0_freq=905'],
      [19990, 0, 'Shift+ArrowRight', 'b0_freq=20000'], [20.1, 0, 'ArrowLeft', 'b0_freq=20'],
      [1000, 23.95, 'ArrowUp', 'b0_gain=24.05'], [1000, 0, 'ArrowDown', 'b0_gain=-0.1'],
      [1000, 0.3, 'Shift+ArrowUp', 'b0_gain=1.3'], [1000, -23.5, 'Shift+ArrowDown', 'b0_gain=-24.5'],
      [1000, 0, 'Enter', null]
    ];
    for (const [freq, gain, key, expected] of cases) {
      await inject(page, state({ 0: { enabled: true, freq, gain } }));
      await page.focus('.node[data-no="01"]');
      await clearLog(page);
      await page.keyboard.press(key);
      assert.deepEqual(await params(page), expected ? [expected] : [], `${key} at ${freq} Hz, ${gain} dB`);
    }
    // The keys leave the record alone: a second press starts from the same value.
    await inject(page, state({ 0: { enabled: true, freq: 1000 } }));
    await page.focus('.node[data-no="01"]');
    await clearLog(page);
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('ArrowRight');
    assert.deepEqual(await params(page), ['b0_freq=1010', 'b0_freq=1010']);
  });

  test('a quick second press starts a new drag, except in focus mode, where a third starts over', async () => {
    await inject(page, state({ 0: { enabled: true } }));
    let centre = await nodeCentre(page, '01');
    const press = async () => {
      await page.mouse.move(centre.x, centre.y);
      await page.mouse.down();
      const dragging = await page.evaluate(() => document.querySelector('.node[data-no="01"]').classList.contains('is-dragging'));
      await page.mouse.up();
      return dragging;
    };
    assert.deepEqual([await press(), await press()], [true, true]);
    // Focus mode lays the graph out anew: find the node where it now is.
    await page.evaluate(() => document.querySelector('.console').classList.add('is-focus'));
    await page.waitForTimeout(450);
    await page.evaluate(() => window.dispatchEvent(new Event('quorvel:relayout')));
    await page.waitForTimeout(100);
    centre = await nodeCentre(page, '01');
    assert.deepEqual([await press(), await press(), await press()], [true, false, true]);
    await page.evaluate(() => document.querySelector('.console').classList.remove('is-focus'));
  });
});

describe('bad input', () => {
  test('malformed states draw what they can without throwing, and the next good one draws normally', async () => {
    const page = await session.open();
    const good = state({ 2: { enabled: true, freq: 440, gain: 3 }, 7: { gain: -2 } },
      { selectedBand: 2, curve: Array.from({ length: 160 }, (_, i) => Math.sin(i / 10) * 6) });
    const reference = await session.open();
    await inject(reference, good);
    const drawn = async (p) => ({ curve: await curve(p), nodes: await nodes(p),
      rows: await p.evaluate(() => document.querySelector('[data-slot-rows]').textContent) });
    const expected = await drawn(reference);
    await reference.context().close();

    const many = Array.from({ length: 30 }, (_, i) => ({ index: i, enabled: true, freq: 100 * (i + 1), gain: 1 }));
    const bad = [
      { bands: many, selectedBand: 28, curve: new Array(400).fill(3) },
      { bands: [{}, null, 7, 'x', { index: 3 }, { index: 'four', enabled: true }], selectedBand: 'x' },
      { bands: [{ index: 0, enabled: true, freq: 'loud', gain: null, q: {}, type: 5, slope: 12, placement: [] }],
        curve: [NaN, Infinity, -Infinity, null, 'x', {}], displayRange: Infinity, soloBand: NaN },
      { bands: [{ index: 1, enabled: true, freq: NaN, gain: Infinity, q: -Infinity, satStyle: NaN }], selectedBand: 1 },
      { bands: 'none', curve: 'flat', displayRange: -1, selectedBand: Infinity },
      { bands: [{ index: 4, enabled: true }, { index: 4, enabled: true, gain: 2 }], selectedBand: 4 },
      {}
    ];
    for (const payload of bad) {
      await inject(page, payload);
      const shown = await drawn(page);
      const d = shown.curve.paths[2][1];
      assert.ok(d.startsWith('M ') && !/NaN|Infinity/.test(d), JSON.stringify(payload).slice(0, 80));
      assert.ok(shown.nodes.length <= 24);
      assert.equal(new Set(shown.nodes.map((n) => n.no)).size, shown.nodes.length);
      assert.ok(shown.nodes.every((n) => !/NaN|Infinity/.test(n.left + n.top + n.label)), JSON.stringify(shown.nodes));
    }
    assert.deepEqual([page.pageErrors, page.consoleErrors], [[], []]);
    await inject(page, good);
    assert.deepEqual(await drawn(page), expected);
    await assertOneSelected(assert, page, 2);
    await page.context().close();
  });
});

describe('the type list from a node', () => {
  // The shared list component stood in for at the end of the served script,
  // so it wins whatever the page's own menu does.
  const STUB = `app.openChoiceMenu = (options) => {
    window.__menus.push({ anchor: options.anchor.dataset.no, list: options.list, current: options.current,
      label: options.label });
    window.__pick = options.onPick;
  };
  window.__menus = [];
`;

  test('opens on a double press or Enter in focus mode only; a pick writes the record and sends the index', async () => {
    const page = await session.open({});
    await page.route('**/main.js', async (route) => {
      const body = await (await route.fetch()).text();
      const end = body.lastIndexOf('})();');
      await route.fulfill({ contentType: 'text/javascript', body: body.slice(0, end) + '{\n' + STUB + '}\n' + body.slice(end) });
    });
    await page.reload();
    await inject(page, state({ 4: { enabled: true, type: 'Notch', freq: 3000 } }, { selectedBand: 4 }));
    let centre = await nodeCentre(page, '05');
    const doublePress = async () => {
      await page.mouse.click(centre.x, centre.y);
      await page.mouse.click(centre.x, centre.y);
    };
    await doublePress();
    await page.focus('.node[data-no="05"]');
    await page.keyboard.press('Enter');
    assert.deepEqual(await page.evaluate(() => window.__menus), []);
    await page.evaluate(() => document.querySelector('.console').classList.add('is-focus'));
    await page.waitForTimeout(450);
    // Focus mode lays the graph out anew: find the node where it now is.
    await page.evaluate(() => window.dispatchEvent(new Event('quorvel:relayout')));
    await page.waitForTimeout(100);
    centre = await nodeCentre(page, '05');
    await doublePress();
    await page.focus('.node[data-no="05"]');
    await page.keyboard.press(' ');
    const menus = await page.evaluate(() => window.__menus);
    const menu = { anchor: '05', list: ['Bell', 'Low Shelf', 'Low Cut', 'High Shelf', 'High Cut', 'Notch', 'Band Pass',
      'Tilt Shelf', 'Flat Tilt', 'All Pass'], current: 'Notch', label: 'TYPE' };
    assert.deepEqual(menus, [menu, menu]);
    await clearLog(page);
    await page.evaluate(() => window.__pick('Tilt Shelf'));
    assert.deepEqual(await params(page), ['b4_type=7']);
    const node = (await nodes(page)).find((n) => n.no === '05');
    assert.match(node.label, /^Band 05, Tilt Shelf, /);
    await page.evaluate(() => window.__pick('Nothing'));
    assert.deepEqual(await params(page), ['b4_type=7']);
    await page.context().close();
  });
});

describe('with the console\'s own choice list', () => {
  test('a double press in focus mode opens the type list at the node, and a pick sends the type', async () => {
    const page = await session.open();
    await inject(page, state({ 4: { enabled: true, freq: 3000 } }, { selectedBand: 0 }));
    // Focus mode lays the graph out anew (its transitions run 420 ms): find the node once it has settled.
    // A busy machine can stretch the transition: wait until the node stands still.
    await page.evaluate(() => document.querySelector('.console').classList.add('is-focus'));
    await page.waitForTimeout(450);
    let centre = null;
    for (let tries = 0; tries < 50; tries++) {
      await page.evaluate(() => window.dispatchEvent(new Event('quorvel:relayout')));
      await page.waitForTimeout(100);
      const now = await nodeCentre(page, '05');
      if (centre && now.x === centre.x && now.y === centre.y) {
        break;
      }
      centre = now;
    }
    await clearLog(page);
    await page.mouse.click(centre.x, centre.y);
    await page.mouse.click(centre.x, centre.y);
    // The click that follows the second press lands on the node and keeps the list open.
    const menu = await page.evaluate(() => {
      const list = document.querySelector('.field__menu');
      return list && [list.getAttribute('aria-label'), list.querySelector('.is-selected').textContent];
    });
    assert.deepEqual(menu, ['TYPE', 'Bell']);
    await page.click('.field__option:text-is("Notch")');
    assert.deepEqual(await params(page), ['selectBand:4', 'selectBand:4', 'b4_type=5']);
    assert.match((await nodes(page)).find((n) => n.no === '05').label, /^Band 05, Notch, /);
    await page.context().close();
  });

  test('a click on a node followed at once by a TYPE choice retypes the clicked band', async () => {
    const page = await session.open();
    await inject(page, state({ 2: { enabled: true, freq: 300 }, 6: { enabled: true, freq: 6000 } }, { selectedBand: 2 }));
    let centre = await nodeCentre(page, '07');
    await clearLog(page);
    await page.mouse.click(centre.x, centre.y);
    await page.click('.cmd-field:has(.mono-label:text-is("TYPE")) .field');
    await page.click('.field__option:text-is("High Shelf")');
    assert.deepEqual(await params(page), ['selectBand:6', 'b6_type=3']);
    await page.context().close();
  });
});
