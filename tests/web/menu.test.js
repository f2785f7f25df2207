'use strict';

// The choice list: where it opens, its keys, picking and every dismissal.
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { after, before, describe, test } = require('node:test');
const { PageSession } = require('./harness.js');
const { openWithApp, sent, clearSent } = require('./console-app.js');

const session = new PageSession();
before(() => session.start());
after(() => session.stop());

const FIELD = (label) => `.field:has(.field__label:text-is("${label}")), .cmd-field:has(.mono-label:text-is("${label}")) .field`;

// The open list as the user sees it, or null.
const menuState = (page) => page.evaluate(() => {
  const menus = document.querySelectorAll('.field__menu');
  if (menus.length === 0) {
    return null;
  }
  const menu = menus[0];
  const r = menu.getBoundingClientRect();
  const options = Array.from(menu.querySelectorAll('.field__option'));
  return {
    count: menus.length,
    label: menu.getAttribute('aria-label'),
    left: Math.round(r.left), top: Math.round(parseFloat(menu.style.top)), width: Math.round(r.width),
    height: Math.round(r.height),
    selected: options.findIndex((o) => o.getAttribute('aria-selected') === 'true'),
    active: options.findIndex((o) => o.classList.contains('is-active')),
    scrollTop: menu.scrollTop, clientHeight: menu.clientHeight, scrollHeight: menu.scrollHeight,
    activeBox: (() => {
      const o = options.find((x) => x.classList.contains('is-active'));
      return o ? { top: o.offsetTop, bottom: o.offsetTop + o.offsetHeight } : null;
    })()
  };
});

const focused = (page) => page.evaluate(() => {
  const el = document.activeElement;
  return el ? (el.getAttribute('aria-label') || el.textContent.trim()) : null;
});

const anchorState = (page, label) => page.$eval(FIELD(label), (el) => [el.classList.contains('is-open'),
  el.getAttribute('aria-expanded')]);

describe('placement', () => {
  test('below the anchor, at least 132px wide, kept 6px inside the right edge, upward near the bottom',
    async () => {
      const page = await openWithApp(session);
      const type = await page.$eval(FIELD('TYPE'), (el) => el.getBoundingClientRect().toJSON());
      await page.click(FIELD('TYPE'));
      let shown = await menuState(page);
      assert.deepEqual([shown.label, shown.left, shown.top, shown.width],
        ['TYPE', Math.round(type.left), Math.round(type.bottom + 4), Math.round(Math.max(type.width, 132))]);

      const open = (rect, list) => page.evaluate(([r, l]) => window.__app.openChoiceMenu({
        rect: { ...r, right: r.left + r.width, bottom: r.top + r.height }, list: l, label: 'T' }), [rect, list]);
      const types = await page.evaluate(() => window.__app.TYPE_OPTIONS);
      // A 100px anchor gets the 132px floor.
      await open({ left: 20, top: 100, width: 100, height: 20 }, types);
      shown = await menuState(page);
      assert.deepEqual([shown.count, shown.left, shown.top, shown.width], [1, 20, 124, 132]);
      // Near the right edge the list moves left to stay 6px inside.
      await open({ left: 1150, top: 100, width: 40, height: 20 }, types);
      shown = await menuState(page);
      assert.deepEqual([shown.left, shown.width], [1200 - 132 - 6, 132]);
      // Near the bottom it opens upward, ending 4px above the anchor.
      await open({ left: 20, top: 880, width: 200, height: 20 }, types);
      shown = await menuState(page);
      assert.equal(shown.top, 880 - shown.height - 4);
      assert.ok(shown.top >= 0 && shown.top + shown.height <= 880);
      // Room enough below stays below, even when there is more room above.
      await open({ left: 20, top: 500, width: 200, height: 20 }, ['a', 'b']);
      shown = await menuState(page);
      assert.equal(shown.top, 524);
      // A long list stops at 260px and scrolls.
      const slopes = await page.evaluate(() => window.__app.SLOPE_OPTIONS);
      await open({ left: 20, top: 40, width: 200, height: 20 }, slopes);
      shown = await menuState(page);
      assert.equal(shown.height, 260);
      assert.ok(shown.scrollHeight > shown.clientHeight);
      // Short of room both ways, it opens on the roomier side and shrinks to
      // stay 6px inside the window.
      await page.setViewportSize({ width: 1200, height: 500 });
      // The resize event, which closes lists, comes with a later frame.
      await page.evaluate(() => new Promise((resolve) => {
        window.addEventListener('resize', () => requestAnimationFrame(resolve), { once: true });
        if (window.innerHeight === 500) {
          requestAnimationFrame(() => requestAnimationFrame(resolve));
        }
      }));
      await open({ left: 20, top: 230, width: 200, height: 20 }, slopes);
      shown = await menuState(page);
      assert.deepEqual([shown.top, shown.height], [254, 500 - 250 - 4 - 6]);
      await open({ left: 20, top: 250, width: 200, height: 20 }, slopes);
      shown = await menuState(page);
      assert.deepEqual([shown.top, shown.height], [6, 250 - 4 - 6]);
      assert.ok(shown.scrollHeight > shown.clientHeight);
      await page.context().close();
    });

  test('the list text keeps its size when the console is scaled down', async () => {
    const page = await openWithApp(session, { viewport: { width: 600, height: 470 } });
    await page.click(FIELD('TYPE'));
    const sizes = await page.evaluate(() => [
      getComputedStyle(document.querySelector('.field__option')).fontSize,
      document.querySelector('.field__option').getBoundingClientRect().height > 20
    ]);
    assert.deepEqual(sizes, ['11px', true]);
    await page.context().close();
  });
});

describe('marking and highlight', () => {
  test('the current value is marked and highlighted in the middle; focusIndex overrides the highlight', async () => {
    const page = await openWithApp(session);
    await page.evaluate(() => window.__app.setField('SLOPE', '72'));
    await page.click(FIELD('SLOPE'));
    let shown = await menuState(page);
    assert.deepEqual([shown.selected, shown.active], [12, 12]);
    assert.equal(shown.scrollTop, Math.min(shown.scrollHeight - shown.clientHeight,
      Math.max(0, shown.activeBox.top - shown.clientHeight / 2)));
    assert.ok(shown.scrollTop > 0);

    await page.evaluate(() => window.__app.openChoiceMenu({ anchor: document.querySelector('[data-init]'),
      list: window.__app.TYPE_OPTIONS, current: 'Notch', label: 'Type', focusIndex: 2 }));
    shown = await menuState(page);
    assert.deepEqual([shown.count, shown.selected, shown.active], [1, 5, 2]);
    // The fields' list is closed and the SLOPE field knows it.
    assert.deepEqual(await anchorState(page, 'SLOPE'), [false, 'false']);
    await page.context().close();
  });
});

describe('keys', () => {
  test('arrows, Home and End move the highlight within the list, scrolling it; Enter commits', async () => {
    const page = await openWithApp(session);
    await page.focus(FIELD('SLOPE'));
    await page.keyboard.press('ArrowDown');
    assert.deepEqual(await anchorState(page, 'SLOPE'), [true, 'true']);
    assert.equal(await focused(page), 'SLOPE', 'focus stays on the field');
    const steps = [['ArrowDown', 5], ['ArrowUp', 4], ['Home', 0], ['ArrowUp', 0], ['End', 14], ['ArrowDown', 14],
      ['ArrowUp', 13]];
    for (const [key, active] of steps) {
      await page.keyboard.press(key);
      const shown = await menuState(page);
      assert.equal(shown.active, active, key);
      assert.ok(shown.activeBox.top >= shown.scrollTop
        && shown.activeBox.bottom <= shown.scrollTop + shown.clientHeight, `${key}: highlight visible`);
    }
    // The least scroll that shows the option: its edge meets the list's edge.
    await page.keyboard.press('Home');
    const home = await menuState(page);
    assert.equal(home.scrollTop, home.activeBox.top);
    await page.keyboard.press('End');
    const end = await menuState(page);
    assert.equal(end.scrollTop, end.activeBox.bottom - end.clientHeight);
    await page.keyboard.press('Enter');
    assert.equal(await menuState(page), null);
    assert.deepEqual(await anchorState(page, 'SLOPE'), [false, 'false']);
    assert.equal(await focused(page), 'SLOPE');
    assert.deepEqual(await sent(page), [['param', { id: 'b0_slope', value: 15 }]]);
    await page.context().close();
  });

  test('Enter, Space and the arrows open a closed field; Space commits; Escape and Tab close', async () => {
    const page = await openWithApp(session);
    for (const key of ['Enter', ' ', 'ArrowUp']) {
      await page.focus(FIELD('ROUTE'));
      await page.keyboard.press(key);
      assert.deepEqual(await anchorState(page, 'ROUTE'), [true, 'true'], `${key} opens`);
      await page.keyboard.press('Escape');
      assert.equal(await menuState(page), null, 'Escape closes');
      assert.equal(await focused(page), 'ROUTE', 'Escape returns focus');
    }
    await page.keyboard.press(' ');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press(' ');
    assert.equal(await menuState(page), null);
    assert.deepEqual(await sent(page), [['param', { id: 'b0_placement', value: 1 }]]);

    await page.keyboard.press('Enter');
    await page.keyboard.press('Tab');
    assert.equal(await menuState(page), null);
    assert.deepEqual(await anchorState(page, 'ROUTE'), [false, 'false']);
    assert.equal(await focused(page), 'SLOPE', 'Tab moves on to the next control');
    assert.equal((await sent(page)).length, 1);
    await page.context().close();
  });

  test('with nothing highlighted Enter only closes', async () => {
    const page = await openWithApp(session);
    await page.evaluate(() => window.__app.openChoiceMenu({ anchor: document.querySelector('[data-init]'),
      list: ['a', 'b'], label: 'L', focusIndex: -1, onPick: (t) => window.__mock.log.push({ kind: 'emit', name: t }) }));
    assert.equal((await menuState(page)).active, -1);
    await page.keyboard.press('Enter');
    assert.equal(await menuState(page), null);
    assert.equal(await focused(page), 'INIT');
    assert.deepEqual(await sent(page), []);
    await page.context().close();
  });
});

describe('picking and dismissal', () => {
  test('a click picks once however often lists were opened; a second click on the field closes it', async () => {
    const page = await openWithApp(session);
    for (let i = 0; i < 3; i += 1) {
      await page.click(FIELD('TYPE'));
      assert.notEqual(await menuState(page), null);
      await page.click(FIELD('TYPE'));
      assert.equal(await menuState(page), null);
    }
    await page.click(FIELD('TYPE'));
    await page.click('.field__option >> text="Low Shelf"');
    assert.equal(await menuState(page), null);
    assert.equal(await focused(page), 'TYPE');
    assert.deepEqual(await sent(page), [['param', { id: 'b0_type', value: 1 }]]);
    await page.context().close();
  });

  test('a click elsewhere, another field, resize and relayout close it; its anchor and its own padding do not',
    async () => {
      const page = await openWithApp(session);
      const nodeMenu = () => page.evaluate(() => {
        let node = document.querySelector('#test-node');
        if (!node) {
          node = document.createElement('div');
          node.id = 'test-node';
          // The nodes layer lets presses through to the slot; a node takes its own.
          node.style.cssText = 'position:absolute; left:300px; top:300px; width:20px; height:20px; pointer-events:auto';
          node.innerHTML = '<span style="display:block; width:10px; height:10px"></span>';
          document.querySelector('#scope-nodes').appendChild(node);
        }
        window.__app.openChoiceMenu({ anchor: node, list: window.__app.TYPE_OPTIONS, current: 'Bell', label: 'Type' });
      });

      await nodeMenu();
      await page.click('#test-node span');
      assert.notEqual(await menuState(page), null, 'a click inside the anchor keeps it');
      await page.click('.field__menu', { position: { x: 1, y: 1 } });
      assert.notEqual(await menuState(page), null, 'a click on the padding keeps it');
      await page.click('.bandbar', { position: { x: 5, y: 5 } });
      assert.equal(await menuState(page), null, 'a click elsewhere closes it');

      await page.click(FIELD('TYPE'));
      await page.click(FIELD('FFT'));
      let shown = await menuState(page);
      assert.deepEqual([shown.count, shown.label], [1, 'FFT']);
      assert.deepEqual(await anchorState(page, 'TYPE'), [false, 'false']);

      await page.setViewportSize({ width: 1100, height: 900 });
      await page.waitForFunction(() => !document.querySelector('.field__menu'));
      await page.click(FIELD('FFT'));
      await page.evaluate(() => window.dispatchEvent(new Event('quorvel:relayout')));
      assert.equal(await menuState(page), null);
      assert.deepEqual(await anchorState(page, 'FFT'), [false, 'false']);
      assert.deepEqual(await sent(page), []);
      await page.context().close();
    });

  test('Escape closes the list and goes no further, so focus mode stays on', async () => {
    const page = await openWithApp(session);
    await page.evaluate(() => {
      // Stand-ins for focus mode's Escape, at every level it could listen.
      window.__escapes = [];
      for (const [target, capture] of [[window, true], [document, true], [document, false], [window, false]]) {
        target.addEventListener('keydown', (event) => {
          if (event.key === 'Escape') {
            window.__escapes.push(window.__app.menuOpen());
          }
        }, capture);
      }
    });
    await page.click(FIELD('SPEED'));
    assert.equal(await page.evaluate(() => window.__app.menuOpen()), true);
    await page.keyboard.press('Escape');
    assert.equal(await page.evaluate(() => window.__app.menuOpen()), false);
    assert.deepEqual(await page.evaluate(() => window.__escapes), []);
    assert.equal(await focused(page), 'SPEED');
    await page.keyboard.press('Escape');
    assert.deepEqual(await page.evaluate(() => window.__escapes), [false, false, false, false]);
    await page.context().close();
  });
});

describe('looks', () => {
  test('an open list in both palettes (screenshots kept in tests/web/artifacts)', async () => {
    const dir = path.join(__dirname, 'artifacts');
    fs.mkdirSync(dir, { recursive: true });
    for (const theme of ['dark', 'light']) {
      const page = await openWithApp(session, { query: '?theme=' + theme });
      await page.evaluate(() => window.__app.setField('TYPE', 'High Shelf'));
      await page.click(FIELD('TYPE'));
      await page.hover('.field__option >> text="Notch"');
      await page.waitForTimeout(200);
      const colours = await page.evaluate(() => {
        const menu = document.querySelector('.field__menu');
        const style = (el, prop, pseudo) => getComputedStyle(el, pseudo)[prop];
        return {
          fill: style(menu, 'backgroundColor'),
          zIndex: style(menu, 'zIndex'),
          marker: style(menu.querySelector('.is-selected'), 'content', '::before'),
          other: style(menu.querySelector('.field__option:not(.is-selected)'), 'content', '::before')
        };
      });
      assert.deepEqual(colours, {
        fill: theme === 'dark' ? 'rgb(16, 29, 23)' : 'rgb(244, 247, 242)',
        zIndex: '400', marker: '">"', other: '" "'
      });
      const box = await page.$eval('.field__menu', (el) => el.getBoundingClientRect().toJSON());
      const field = await page.$eval(FIELD('TYPE'), (el) => el.getBoundingClientRect().toJSON());
      await page.screenshot({
        path: path.join(dir, `menu-${theme}.png`),
        clip: { x: field.left - 40, y: field.top - 40, width: box.width + 80, height: box.bottom - field.top + 80 }
      });
      await page.context().close();
    }
  });
});
