'use strict';

// The page's fonts, fit to the window and palette in headless Chromium.
const assert = require('node:assert/strict');
const { after, before, describe, test } = require('node:test');
const { PageSession } = require('./harness.js');

const session = new PageSession();
before(() => session.start());
after(() => session.stop());

// The grid font's 34 code points: box, block and shade characters and the
// spectrum texture's Hangul letters.
const GRID_TEXT = '─━│┃┼╱╲▁▂▃▄▅▆▇█░▒▓▮▯ㄱㄴㄷㄹㅁㅂㅅㅇㅈㅊㅋㅌㅍㅎ';

describe('fonts', () => {
  test('all four faces load, and grid and text glyphs share the 0.6 em advance', async () => {
    const page = await session.open();
    const result = await page.evaluate(async (gridText) => {
      await document.fonts.ready;
      const faces = [];
      for (const face of document.fonts) {
        await face.load().catch(() => {});
        faces.push([face.family.replace(/"/g, ''), face.weight, face.status]);
      }
      const width = (family, text) => {
        const span = document.createElement('span');
        span.style.cssText = `font: 100px ${family}; white-space: pre; position: absolute`;
        span.textContent = text;
        document.body.appendChild(span);
        const w = span.getBoundingClientRect().width;
        span.remove();
        return w;
      };
      return {
        faces: faces.sort(),
        grid: width('"Quorvel Grid"', gridText),
        // Through the page's own stack: any glyph from a proportional
        // fallback would change the sum.
        mixed: width('var(--mono)', 'A' + gridText + 'z0'),
        gridChecked: document.fonts.check('100px "Quorvel Grid"', gridText)
      };
    }, GRID_TEXT);
    assert.deepEqual(result.faces, [
      ['Quorvel Grid', '400', 'loaded'],
      ['Quorvel Mono', '400', 'loaded'],
      ['Quorvel Mono', '500', 'loaded'],
      ['Quorvel Mono', '600', 'loaded']
    ]);
    assert.ok(Math.abs(result.grid - 34 * 60) < 0.5, `grid text is ${result.grid}px wide`);
    assert.ok(Math.abs(result.mixed - 37 * 60) < 0.5, `mixed text is ${result.mixed}px wide`);
    assert.equal(result.gridChecked, true);
    assert.deepEqual(page.consoleErrors, []);
    await page.context().close();
  });

  // A missing glyph also advances 0.6 em (the grid font's empty .notdef),
  // so widths alone cannot tell; drawn through the page's stack, each letter
  // must be a picture of its own rather than one shared box or blank.
  test('the texture letters are drawn by the grid font, each with a shape of its own', async () => {
    const page = await session.open();
    const pictures = await page.evaluate(async (letters) => {
      for (const face of document.fonts) {
        await face.load().catch(() => {});
      }
      const canvas = document.createElement('canvas');
      canvas.width = 60;
      canvas.height = 140;
      const context = canvas.getContext('2d');
      context.font = '100px ' + getComputedStyle(document.body).fontFamily;
      return [...letters].map((letter) => {
        context.clearRect(0, 0, 60, 140);
        context.fillText(letter, 0, 110);
        const alpha = context.getImageData(0, 0, 60, 140).data.filter((_, i) => i % 4 === 3);
        return Array.from(alpha, (a) => (a > 127 ? 1 : 0)).join('');
      });
    }, 'ㄱㄴㄷㄹㅁㅂㅅㅇㅈㅊㅋㅌㅍㅎ');
    assert.equal(new Set(pictures).size, 14);
    assert.ok(pictures.every((picture) => picture.includes('1')), 'a letter draws no ink');
    await page.context().close();
  });
});

describe('fit to the window', () => {
  const fit = (page) => page.evaluate(() => {
    const box = document.querySelector('.console');
    return { transform: box.style.transform, left: box.style.left, top: box.style.top,
      width: box.style.width, height: box.style.height };
  });

  test('the console scales as one piece, centred, between no lower bound and 1.35', async () => {
    const cases = [
      [{ width: 1200, height: 940 }, { transform: 'scale(1)', left: '0px', top: '0px' }],
      [{ width: 1600, height: 940 }, { transform: 'scale(1)', left: '200px', top: '0px' }],
      [{ width: 600, height: 470 }, { transform: 'scale(0.5)', left: '0px', top: '0px' }],
      [{ width: 2400, height: 1400 }, { transform: 'scale(1.35)', left: '390px', top: '66px' }]
    ];
    for (const [viewport, expected] of cases) {
      const page = await session.open({ viewport });
      const shown = await fit(page);
      assert.deepEqual({ transform: shown.transform, left: shown.left, top: shown.top }, expected,
        JSON.stringify(viewport));
      assert.deepEqual([shown.width, shown.height], ['1200px', '940px']);
      await page.context().close();
    }
  });

  test('a resize refits, and focus mode grows the box to cover the window', async () => {
    const page = await session.open();
    await page.setViewportSize({ width: 1600, height: 940 });
    await page.waitForFunction(() => document.querySelector('.console').style.left === '200px');
    await page.evaluate(() => {
      document.querySelector('.console').classList.add('is-focus');
      window.dispatchEvent(new Event('quorvel:relayout'));
    });
    const shown = await fit(page);
    assert.match(shown.transform, /^scale\(1\.3333\d*\)$/);
    assert.deepEqual([shown.width, shown.height, shown.left, shown.top], ['1200px', '705px', '0px', '0px']);
    await page.context().close();
  });
});

describe('palette', () => {
  const palette = (page) => page.evaluate(() => [
    document.documentElement.getAttribute('data-theme'),
    document.querySelector('[data-theme-toggle]').textContent
  ]);

  test('the theme query wins over the stored palette, and a click stores the other one', async () => {
    const page = await session.open();
    assert.deepEqual(await palette(page), [null, 'LIGHT']);
    await page.click('[data-theme-toggle]');
    assert.deepEqual(await palette(page), ['light', 'DARK']);
    assert.equal(await page.evaluate(() => localStorage.getItem('quorvel-theme')), 'light');
    await page.reload();
    assert.deepEqual(await palette(page), ['light', 'DARK']);
    await page.evaluate(() => localStorage.setItem('quorvel-theme', 'dark'));
    await page.goto(session.base + '/?theme=light');
    assert.deepEqual(await palette(page), ['light', 'DARK']);
    await page.goto(session.base + '/?theme=sepia');
    assert.deepEqual(await palette(page), [null, 'LIGHT']);
    await page.context().close();
  });
});
