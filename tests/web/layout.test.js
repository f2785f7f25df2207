'use strict';

// The console's markup contract, palettes, geometry at the design size and
// window-sized rules, with screenshots of both palettes kept in artifacts/.
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { after, before, describe, test } = require('node:test');
const { PageSession } = require('./harness.js');

const session = new PageSession();
before(() => session.start());
after(() => session.stop());

const ARTIFACTS = path.join(__dirname, 'artifacts');

describe('markup contract', () => {
  test('the twelve dials and faders carry their ranges, steps, units, values and labels', async () => {
    const page = await session.open({ backend: false });
    const controls = await page.evaluate(() => [...document.querySelectorAll('[data-enc], [data-fader]')].map((el) => {
      const names = ['data-min', 'data-max', 'data-step', 'data-unit', 'data-value', 'data-sweep', 'aria-label',
        'aria-valuemin', 'aria-valuemax', 'role', 'tabindex'];
      const where = el.closest('.focus-bank, .bandbar, .registers, .saturator, .master');
      // The region's own class is the last one ("panel registers").
      return [where.classList[where.classList.length - 1], ...names.map((name) => el.getAttribute(name))];
    }));
    const dial = (where, min, max, step, unit, value, label, range) =>
      [where, min, max, step, unit, value, '270', label, range ? min : null, range ? max : null, 'slider', '0'];
    const fader = (min, max, step, unit, label, where) =>
      [where, min, max, step, unit, '0', null, label, min, max, 'slider', '0'];
    assert.deepEqual(controls, [
      dial('focus-bank', '20', '20000', '0.01', 'Hz', '1000', 'FREQ', false),
      dial('focus-bank', '-24', '24', '0.01', 'dB', '0', 'GAIN', false),
      dial('focus-bank', '0.05', '30', '0.001', 'Q', '1', 'Q', false),
      dial('focus-bank', '-24', '24', '0.01', 'dB', '0', 'OUTPUT', false),
      dial('bandbar', '0', '24', '0.1', 'dB', '0', 'Analog attenuate', true),
      dial('registers', '20', '20000', '0.01', 'Hz', '130.9', 'Frequency', true),
      dial('registers', '-24', '24', '0.01', 'dB', '4.38', 'Gain', true),
      dial('registers', '0.05', '30', '0.001', 'Q', '1', 'Q', true),
      fader('0', '24', '0.01', 'dB', 'Saturator drive', 'saturator'),
      fader('0', '100', '0.1', '%', 'Saturator mix', 'saturator'),
      dial('master', '-24', '24', '0.01', 'dB', '0', 'Output level', true),
      fader('-1', '1', '0.01', 'pan', 'Pan', 'master')
    ]);
    const structure = await page.evaluate(() => {
      const enc = document.querySelector('.registers [data-enc]');
      const svg = enc.querySelector('.enc__dial svg');
      return [svg.getAttribute('viewBox'), svg.getAttribute('aria-hidden'),
        [...svg.children].map((c) => c.getAttribute('class')),
        document.querySelectorAll('[data-enc-focus="freq"][data-scale="log"], [data-enc-focus="q"][data-scale="log"]').length];
    });
    assert.deepEqual(structure, ['0 0 100 100', 'true', ['enc__ticks', 'enc__ring', 'enc__hub', 'enc__pointer'], 2]);
    await page.context().close();
  });
});

describe('palettes', () => {
  // variable: [dark, light]
  const PALETTE = {
    '--bg': ['#0b1511', '#ffffff'], '--bg-raise': ['#0f1c16', '#fafaf8'], '--bg-panel': ['#101d17', '#ffffff'],
    '--bg-inset': ['#0c1712', '#fdfdfc'], '--ink': ['#e6ffef', '#111111'], '--ink-1': ['#9df7ba', '#1d6242'],
    '--ink-2': ['#78cd98', '#333333'], '--ink-3': ['#5ea47c', '#666660'], '--ink-4': ['#457457', '#9a9a95'],
    '--line': ['#274a35', '#c8c8c8'], '--line-2': ['#356247', '#b3b3b0'],
    '--glow-1': ['0 0 10px rgba(157, 247, 186, 0.3)', 'none'], '--glow-2': ['0 0 22px rgba(157, 247, 186, 0.15)', 'none'],
    '--glow-soft': ['rgba(134, 240, 166, 0.5)', 'transparent'], '--glow-strong': ['rgba(134, 240, 166, 0.6)', 'transparent'],
    '--glow-ring': ['rgba(157, 247, 186, 0.18)', 'transparent'], '--on-accent': ['#04120a', '#ffffff'],
    '--wash-1': ['rgba(134, 240, 166, 0.06)', '#eeeeec'], '--wash-hover': ['rgba(157, 247, 186, 0.05)', '#f2f2f0'],
    '--wash-panel': ['rgba(157, 247, 186, 0.045)', '#f6f6f4'], '--wash-head': ['rgba(157, 247, 186, 0.035)', '#f4f4f2'],
    '--wash-foot': ['rgba(157, 247, 186, 0.03)', '#fafaf8'], '--wash-deep': ['rgba(157, 247, 186, 0.02)', '#fbfbf9'],
    '--grid-fine': ['rgba(134, 240, 166, 0.075)', '#e6e6e3'], '--grid-major': ['rgba(134, 240, 166, 0.13)', '#d5d5d1'],
    '--screen-tint': ['rgba(80, 190, 125, 0.1)', 'transparent'], '--scan': ['rgba(0, 0, 0, 0.2)', 'transparent'],
    '--scan-opacity': ['0.26', '0'], '--vignette': ['rgba(0, 0, 0, 0.42)', 'transparent'],
    '--meter-fill': ['#9df7ba', '#1d6242']
  };

  test('both palettes define every variable, and the page takes its colours from them', async () => {
    for (const [index, theme] of ['dark', 'light'].entries()) {
      const page = await session.open({ query: '?theme=' + theme });
      const seen = await page.evaluate((names) => {
        const style = getComputedStyle(document.documentElement);
        return {
          vars: Object.fromEntries(names.map((name) => [name, style.getPropertyValue(name).trim()])),
          scheme: style.colorScheme,
          body: getComputedStyle(document.body).color,
          pointer: getComputedStyle(document.querySelector('.registers .enc__pointer')).stroke,
          litTick: getComputedStyle(document.querySelector('.registers .enc__tick--lit')).stroke,
          thumb: getComputedStyle(document.querySelector('.pan .fader__thumb')).backgroundColor
        };
      }, Object.keys(PALETTE));
      const expected = Object.fromEntries(Object.entries(PALETTE).map(([name, values]) => [name, values[index]]));
      assert.deepEqual(seen.vars, expected, theme);
      const dark = theme === 'dark';
      assert.deepEqual([seen.scheme, seen.body, seen.pointer, seen.litTick, seen.thumb], dark
        ? ['dark', 'rgb(120, 205, 152)', 'rgb(230, 255, 239)', 'rgb(157, 247, 186)', 'rgb(230, 255, 239)']
        : ['light', 'rgb(51, 51, 51)', 'rgb(29, 98, 66)', 'rgb(29, 98, 66)', 'rgb(29, 98, 66)'], theme);
      await page.context().close();
    }
  });

  test('a blocked storage is ignored on read and on write', async () => {
    const page = await session.open();
    await page.addInitScript(() => {
      Object.defineProperty(window, 'localStorage', { get() { throw new DOMException('blocked', 'SecurityError'); } });
    });
    await page.reload();
    const theme = () => page.evaluate(() => document.documentElement.getAttribute('data-theme'));
    assert.equal(await theme(), null);
    await page.click('[data-theme-toggle]');
    assert.equal(await theme(), 'light');
    await page.goto(session.base + '/?theme=light');
    assert.equal(await theme(), 'light');
    assert.deepEqual(page.pageErrors, []);
    await page.context().close();
  });
});

describe('geometry at the design size', () => {
  test('dial and fader sizes, and every row inside the 1200 x 940 box', async () => {
    const page = await session.open();
    const sizes = await page.evaluate(() => {
      const size = (selector) => {
        const el = document.querySelector(selector);
        return [el.offsetWidth, el.offsetHeight];
      };
      document.querySelector('.focus-bank').style.display = 'grid';
      const focus = size('.focus-bank .enc__dial');
      document.querySelector('.focus-bank').style.display = '';
      const box = document.querySelector('.console');
      const lower = document.querySelector('.lower').getBoundingClientRect();
      return {
        register: size('.registers .enc__dial'), focus, output: size('.master .enc__dial'),
        atten: size('[data-atten-field] .enc__dial'), drive: size('.saturator .fader')[1], pan: size('.pan .fader')[1],
        overflow: [box.scrollWidth, box.scrollHeight], lowerBottom: lower.bottom,
        signal: document.querySelector('.signal').offsetHeight
      };
    });
    assert.deepEqual(sizes.register, [96, 96]);
    assert.deepEqual(sizes.focus, [82, 82]);
    assert.deepEqual(sizes.output, [64, 64]);
    assert.deepEqual(sizes.atten, [34, 34]);
    assert.deepEqual([sizes.drive, sizes.pan], [16, 22]);
    assert.deepEqual(sizes.overflow, [1200, 940]);
    assert.ok(sizes.lowerBottom <= 930.5, `lower row ends at ${sizes.lowerBottom}`);
    assert.ok(sizes.signal >= 160);
    await page.context().close();
  });

  test('screenshots of both palettes', async () => {
    fs.mkdirSync(ARTIFACTS, { recursive: true });
    for (const theme of ['dark', 'light']) {
      const page = await session.open({ query: '?theme=' + theme });
      await page.evaluate(() => document.fonts.ready);
      const file = path.join(ARTIFACTS, `console-${theme}.png`);
      await page.screenshot({ path: file });
      assert.ok(fs.statSync(file).size > 10000);
      await page.context().close();
    }
  });
});

describe('window-sized rules', () => {
  test('narrow and short windows reshape the design box, the later rule winning', async () => {
    const cases = [
      // window, console padding and gap, workspace and lower columns (last track), scope margin, lower max height
      [{ width: 1200, height: 940 }, ['10px 14px', '8px'], ['392px', '388px'], '8px 10px 10px', '199px'],
      [{ width: 1100, height: 940 }, ['8px 10px', '6px'], ['300px', '300px'], '8px 10px 10px', '199px'],
      [{ width: 960, height: 940 }, ['8px 10px', '6px'], ['250px', '250px'], '8px 10px 10px', '199px'],
      [{ width: 1200, height: 800 }, ['6px 10px', '5px'], ['392px', '388px'], '4px 8px 6px', '218px'],
      [{ width: 900, height: 650 }, ['6px 10px', '5px'], ['250px', '250px'], '4px 8px 6px', '221px']
    ];
    for (const [viewport, frame, columns, margin, lowerMax] of cases) {
      const page = await session.open({ viewport });
      const seen = await page.evaluate(() => {
        const style = (selector) => getComputedStyle(document.querySelector(selector));
        const last = (selector) => style(selector).gridTemplateColumns.split(' ').at(-1);
        return [[style('.console').padding, style('.console').rowGap], [last('.workspace'), last('.lower')],
          style('.scope').margin, style('.lower').maxHeight,
          style('.topbar__nav .btn').paddingLeft];
      });
      assert.deepEqual(seen.slice(0, 4), [frame, columns, margin, lowerMax], JSON.stringify(viewport));
      assert.equal(seen[4] === '6px', viewport.width <= 980, `top-bar button padding at ${viewport.width}`);
      await page.context().close();
    }
  });
});
