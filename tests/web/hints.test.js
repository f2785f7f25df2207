'use strict';

// Hints: their texts, their rest delay, placement and the events that take
// them away, in headless Chromium with the page's clock held.
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { after, before, describe, test } = require('node:test');
const { PageSession } = require('./harness.js');

const session = new PageSession();
before(() => session.start());
after(() => session.stop());

const ARTIFACTS = path.join(__dirname, 'artifacts');

async function openPaused(viewport) {
  const page = await session.open({ viewport });
  await page.clock.install({ time: 0 });
  await page.clock.pauseAt(10000);
  await page.reload();
  return page;
}

// The shown hint: its key line, its sentence and its box.
const shownTip = (page) => page.evaluate(() => {
  const tip = document.querySelector('.tip');
  if (!tip || !tip.classList.contains('is-on')) {
    return null;
  }
  const key = tip.querySelector('.tip__key');
  return {
    key: key ? key.textContent : null,
    text: tip.lastChild.textContent,
    left: parseFloat(tip.style.left),
    top: parseFloat(tip.style.top),
    width: tip.offsetWidth,
    height: tip.offsetHeight
  };
});

const rectOf = (page, selector) => page.evaluate((s) => {
  const r = document.querySelector(s).getBoundingClientRect();
  return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width };
}, selector);

// Every control of the console with a static hint: [how it is found, key line, hint].
const STATIC_HINTS = [
  ['[data-init]', 'СБРОС ВСЕХ ПОЛОС', 'вернуть все полосы к исходному состоянию'],
  ['[data-undo]', 'ОТМЕНА', 'шаг назад по истории правок этого сеанса'],
  ['[data-redo]', 'ПОВТОР', 'вернуть то, что только что отменили'],
  ['[data-ab="a"]', 'БАНК A', 'первый из двух банков настроек для сравнения'],
  ['[data-ab="b"]', 'БАНК B', 'второй банк — чтобы услышать разницу с первым'],
  ['[data-theme-toggle]', 'ТЕМА', 'переключить палитру: фосфор или бумага'],
  ['[data-focus-toggle]', 'РЕЖИМ ФОКУСА', 'отдать всё окно графику, регуляторы поверх'],
  ['[data-param="analyzerPre"]', 'СПЕКТР ДО', 'спектр на входе, до обработки полосами'],
  ['[data-param="analyzerPost"]', 'СПЕКТР ПОСЛЕ', 'спектр после обработки полосами'],
  ['RANGE', 'ДИАПАЗОН', 'сколько децибел занимает шкала по вертикали'],
  ['FFT', 'ОКНО FFT', 'окно анализа: больше — точнее низы, но медленнее отклик'],
  ['SPEED', 'СКОРОСТЬ', 'как быстро спектр спадает вниз'],
  ['[data-param="bandEnabled"]', 'ВКЛЮЧЕНИЕ', 'выключить полосу, не теряя её настроек'],
  ['[data-param="bandAnalog"]', 'АНАЛОГ', 'добавить полосе аналоговый подъём'],
  ['[data-solo]', 'СОЛО', 'слышно только эту полосу; нажмите ещё раз, чтобы вернуть все'],
  ['ATTEN', 'ОСЛАБЛЕНИЕ', 'ослабление, гасящее аналоговый подъём'],
  ['TYPE', 'ТИП ФИЛЬТРА', 'форма фильтра: колокол, полка, срез, наклон'],
  ['ROUTE', 'МАРШРУТ', 'на какой канал или стереообраз действует полоса'],
  ['SLOPE', 'КРУТИЗНА', 'как круто спадает срез, в дБ на октаву'],
  ['REG.FREQ', 'ЧАСТОТА', 'центральная частота полосы, по логарифмической шкале'],
  ['REG.GAIN', 'УСИЛЕНИЕ', 'подъём или срез на частоте полосы'],
  ['REG.Q', 'ДОБРОТНОСТЬ', 'ширина колокола: большой Q — узкий, малый Q — широкий'],
  ['[data-param="bandSat"]', 'САТУРАТОР', 'пропустить полосу через сатуратор'],
  ['SAT.STYLE', 'ХАРАКТЕР', 'характер ограничения: лента, лампа или складка'],
  ['SAT.DRIVE', 'ДРАЙВ', 'насколько сильно полоса загоняется в ограничитель'],
  ['SAT.MIX', 'МИКС', 'сколько сатурированного сигнала подмешивается обратно'],
  ['[data-page-prev]', 'НАЗАД', 'предыдущие шесть полос списка'],
  ['[data-page-next]', 'ВПЕРЁД', 'следующие шесть полос списка'],
  ['OUTPUT', 'УРОВЕНЬ ВЫХОДА', 'уровень всего выхода, после всех полос'],
  ['[data-param="autoGain"]', 'АВТО-УСИЛЕНИЕ', 'держать уровень выхода ровным при движении полос'],
  ['[data-param="phaseInvert"]', 'ИНВЕРСИЯ ФАЗЫ', 'перевернуть полярность выхода'],
  ['[data-param="panMode"]', 'MID/SIDE', 'читать панораму как mid/side вместо лево/право'],
  ['[data-param="bypass"]', 'ОБХОД', 'пропускать сигнал без обработки, для сравнения'],
  ['PAN', 'ПАНОРАМА', 'положение выхода между двумя каналами']
];

describe('hint texts', () => {
  test('every static hint of the console, exactly, on its own control', async () => {
    const page = await session.open();
    const found = await page.evaluate((rows) => {
      // A control by its hook, or by the label beside it outside the focus bank.
      const find = (how) => {
        if (how.startsWith('[')) {
          return document.querySelector(how);
        }
        for (const label of document.querySelectorAll('.field__label, .mono-label, .register__label')) {
          if (label.textContent.trim() === how && !label.closest('[data-focus-bank]')) {
            return label.closest('.field') || label.parentElement.querySelector('.field, [data-enc], [data-fader]');
          }
        }
        return null;
      };
      return {
        rows: rows.map(([how]) => {
          const el = find(how);
          return [how, el && el.getAttribute('data-tip-key'), el && el.getAttribute('data-tip')];
        }),
        all: document.querySelectorAll('[data-tip]').length,
        bank: document.querySelectorAll('[data-focus-bank] [data-tip]').length
      };
    }, STATIC_HINTS);
    assert.deepEqual(found.rows, STATIC_HINTS);
    assert.deepEqual([found.all, found.bank], [STATIC_HINTS.length, 0]);
    await page.context().close();
  });

  test('the key line falls back to the field label, then the trimmed text; an empty one is left out', async () => {
    const page = await session.open();
    const shown = [];
    await page.evaluate(() => {
      const host = document.createElement('div');
      host.style.cssText = 'position:fixed;left:300px;top:300px';
      host.innerHTML = '<button id="t1" data-tip="one"><span class="field__label"> LBL </span>value</button>'
        + '<button id="t2" data-tip="two">  a label much longer than twenty-four  </button>'
        + '<button id="t3" data-tip="three"></button>'
        + '<button id="t4" data-tip="">empty</button>';
      document.body.appendChild(host);
    });
    for (const id of ['t1', 't2', 't3', 't4']) {
      await page.focus('#' + id);
      const tip = await shownTip(page);
      shown.push(tip && [tip.key, tip.text]);
    }
    assert.deepEqual(shown, [['LBL', 'one'], ['a label much longer than', 'two'], [null, 'three'], null]);
    await page.context().close();
  });
});

describe('hint timing and placement', () => {
  test('a rest of 650 ms on PRE shows its hint above it, centred; moving inside a control does not re-arm',
    async () => {
      fs.mkdirSync(ARTIFACTS, { recursive: true });
      // In a window beyond the largest scale the console is centred, and PRE
      // has room above it and on both sides (at the design size it sits 49 px
      // from the top and its hint has to go below).
      const page = await openPaused({ width: 2000, height: 1500 });
      await page.hover('[data-param="analyzerPre"]');
      await page.clock.runFor(640);
      assert.equal(await shownTip(page), null);
      await page.clock.runFor(20);
      const tip = await shownTip(page);
      const pre = await rectOf(page, '[data-param="analyzerPre"]');
      assert.deepEqual([tip.key, tip.text], ['СПЕКТР ДО', 'спектр на входе, до обработки полосами']);
      assert.equal(tip.top, Math.round(pre.top - tip.height - 10));
      assert.equal(tip.left, Math.round(pre.left + pre.width / 2 - tip.width / 2));
      await page.screenshot({ path: path.join(ARTIFACTS, 'hint-pre.png') });

      // From the RANGE field's label to its value: the rest counts from the first entry.
      const label = await rectOf(page, '.toolbar .field__label');
      const value = await rectOf(page, '.toolbar .field__value');
      await page.mouse.move(label.left + 2, label.top + 4);
      await page.clock.runFor(400);
      await page.mouse.move(value.left + 2, value.top + 4);
      await page.clock.runFor(260);
      assert.equal((await shownTip(page)).key, 'ДИАПАЗОН');
      await page.mouse.move(label.left + 2, label.top + 4);
      assert.equal((await shownTip(page)).key, 'ДИАПАЗОН');
      await page.context().close();
    });

  test('a hint with no room above goes below; one near an edge is pushed 8 px inside', async () => {
    const page = await openPaused({ width: 1200, height: 940 });
    const cases = [
      // [control, below, horizontal placement]
      ['[data-init]', true, 'centred'],
      ['[data-focus-toggle]', true, 'right'],
      ['[data-param="analyzerPre"]', true, 'left'],
      ['[data-param="bypass"]', false, 'right'],
      ['.registers [data-enc][data-unit="dB"]', false, 'centred']
    ];
    for (const [selector, below, side] of cases) {
      await page.mouse.move(600, 470);
      await page.hover(selector);
      await page.clock.runFor(660);
      const tip = await shownTip(page);
      const r = await rectOf(page, selector);
      assert.equal(tip.top, Math.round(below ? r.bottom + 10 : r.top - tip.height - 10), selector);
      const left = { centred: Math.round(r.left + r.width / 2 - tip.width / 2), left: 8, right: 1200 - tip.width - 8 }[side];
      assert.equal(tip.left, left, selector);
    }
    await page.context().close();
  });

  test('a press answers for its rest and for controls reached within 650 ms; a later rest shows a hint', async () => {
    const page = await openPaused();
    await page.hover('[data-param="analyzerPre"]');
    await page.mouse.down();
    await page.mouse.up();
    // Straight on to POST: still within the press's 650 ms, so no hint arms.
    await page.hover('[data-param="analyzerPost"]');
    await page.clock.runFor(1000);
    assert.equal(await shownTip(page), null);
    await page.hover('[data-param="autoGain"]');
    await page.clock.runFor(660);
    assert.equal((await shownTip(page)).key, 'АВТО-УСИЛЕНИЕ');
    await page.context().close();
  });

  test('Tab shows a hint at once, a click does not; wheel, key, scroll, resize and blur take it away', async () => {
    const page = await openPaused();
    await page.keyboard.press('Tab');
    assert.equal((await shownTip(page)).key, 'СБРОС ВСЕХ ПОЛОС');
    await page.clock.runFor(1000);
    await page.click('[data-param="analyzerPost"]');
    assert.equal(await shownTip(page), null);
    const takers = {
      wheel: () => page.evaluate(() => document.querySelector('.scope')
        .dispatchEvent(new WheelEvent('wheel', { bubbles: true, deltaY: 40 }))),
      key: () => page.keyboard.press('Shift'),
      scroll: () => page.evaluate(() => document.querySelector('.listing__rows').dispatchEvent(new Event('scroll'))),
      // The window's resize event comes with the next rendered frame.
      resize: async () => {
        await page.setViewportSize({ width: 1180, height: 930 });
        await page.waitForFunction(() => !document.querySelector('.tip.is-on'), null, { polling: 20, timeout: 2000 })
          .catch(() => {});
      },
      blur: () => page.evaluate(() => window.dispatchEvent(new Event('blur')))
    };
    for (const [name, take] of Object.entries(takers)) {
      await page.clock.runFor(700);
      await page.evaluate(() => {
        document.activeElement.blur();
        document.querySelector('[data-ab="b"]').focus();
      });
      assert.equal((await shownTip(page)).key, 'БАНК B', name);
      await take();
      assert.equal(await shownTip(page), null, name);
    }
    await page.context().close();
  });
});
