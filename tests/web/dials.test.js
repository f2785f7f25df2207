'use strict';

// Dials and faders on the real page in headless Chromium, mock backend.
const assert = require('node:assert/strict');
const { after, before, describe, test } = require('node:test');
const { PageSession } = require('./harness.js');

const session = new PageSession();
before(() => session.start());
after(() => session.stop());

const CONTROLS = {
  'REG.FREQ': '.registers [data-unit="Hz"]',
  'REG.GAIN': '.registers [data-unit="dB"]',
  'REG.Q': '.registers [data-unit="Q"]',
  ATTEN: '[data-atten-field] [data-enc]',
  OUTPUT: '.master [data-enc]',
  'FOCUS.FREQ': '[data-enc-focus="freq"]',
  'FOCUS.GAIN': '[data-enc-focus="gain"]',
  'FOCUS.Q': '[data-enc-focus="q"]',
  'FOCUS.OUTPUT': '[data-enc-focus="output"]',
  'SAT.DRIVE': '.sat-cell:nth-child(1) [data-fader]',
  'SAT.MIX': '.sat-cell:nth-child(2) [data-fader]',
  PAN: '.pan [data-fader]'
};

// What a control shows: a dial's value and unit texts, a fader's readout.
const shown = (page, name) => page.evaluate((selector) => {
  const el = document.querySelector(selector);
  if (el.hasAttribute('data-fader')) {
    return el.closest('.sat-cell, .pan').querySelector('[data-readout]').textContent;
  }
  return [el.querySelector('.enc__value').textContent, el.querySelector('.enc__unit').textContent];
}, CONTROLS[name]);

const valueOf = (page, name) => page.evaluate((s) => Number(document.querySelector(s).getAttribute('data-value')), CONTROLS[name]);

// Moves a control to an engine value the way the state sync does.
const engineSet = (page, name, value) => page.evaluate(([s, v]) => {
  const el = document.querySelector(s);
  if (el.hasAttribute('data-fader')) {
    window.quorvel.setFader(el, v);
  } else {
    window.quorvel.setEncoder(el, v);
  }
}, [CONTROLS[name], value]);

const settle = (page, name) => page.waitForFunction((s) => !document.querySelector(s)._raf, CONTROLS[name]);
const params = (page) => page.evaluate(() => window.__mock.emitted('param').map((e) => e.payload));
const clearLog = (page) => page.evaluate(() => window.__mock.clear());

async function drag(page, name, dy, { shift = false } = {}) {
  const box = await page.locator(CONTROLS[name]).locator('.enc__dial').boundingBox();
  const x = box.x + box.width / 2;
  const y = box.y + box.height / 2;
  await page.mouse.move(x, y);
  if (shift) {
    await page.keyboard.down('Shift');
  }
  await page.mouse.down();
  await page.mouse.move(x + 3, y - dy, { steps: 5 });
  await page.mouse.up();
  if (shift) {
    await page.keyboard.up('Shift');
  }
}

const key = (page, name, keyName, shiftKey = false) => page.evaluate(([s, k, shift]) => {
  const event = new KeyboardEvent('keydown', { key: k, shiftKey: shift, bubbles: true, cancelable: true });
  document.querySelector(s).dispatchEvent(event);
  return event.defaultPrevented;
}, [CONTROLS[name], keyName, shiftKey]);

const wheel = (page, name, init) => page.evaluate(([s, i]) => {
  const event = new WheelEvent('wheel', { bubbles: true, cancelable: true, ...i });
  document.querySelector(s).dispatchEvent(event);
  return event.defaultPrevented;
}, [CONTROLS[name], init]);

describe('start-up', () => {
  test('every control paints its markup value and the page sends nothing but "uiReady"', async () => {
    const page = await session.open();
    const expected = {
      'REG.FREQ': ['130.90', 'Hz'], 'REG.GAIN': ['4.38', 'dB'], 'REG.Q': ['1.000', 'Q'], ATTEN: ['--', 'dB'],
      OUTPUT: ['0.00', 'dB'], 'FOCUS.FREQ': ['1.00', 'kHz'], 'FOCUS.GAIN': ['0.00', 'dB'], 'FOCUS.Q': ['1.000', 'Q'],
      'FOCUS.OUTPUT': ['0.00', 'dB'], 'SAT.DRIVE': '0.00 dB', 'SAT.MIX': '0.0 %', PAN: '+0.00'
    };
    for (const [name, text] of Object.entries(expected)) {
      assert.deepEqual(await shown(page, name), text, name);
    }
    const aria = await page.evaluate(() => [...document.querySelectorAll('[data-enc], [data-fader]')]
      .map((el) => el.getAttribute('aria-valuenow')));
    assert.deepEqual(aria, ['1000', '0', '1', '0', '0', '130.9', '4.38', '1', '0', '0', '0', '0']);
    // The pointer and lit ticks of the logarithmic REG.FREQ: 130.9 Hz is
    // 0.272 of the way from 20 Hz to 20 kHz, so 11 of 40 ticks light.
    const dial = await page.evaluate(() => {
      const enc = document.querySelector('.registers [data-unit="Hz"]');
      return [enc.querySelector('.enc__pointer').getAttribute('transform'),
        enc.querySelectorAll('.enc__tick').length, enc.querySelectorAll('.enc__tick--major').length,
        [...enc.querySelectorAll('.enc__tick')].map((t) => (t.classList.contains('enc__tick--lit') ? 1 : 0)).join('')];
    });
    const angle = Number(/rotate\(([-\d.e]+) 50 50\)/.exec(dial[0])[1]);
    assert.ok(Math.abs(angle - (-135 + 270 * Math.log(130.9 / 20) / Math.log(1000))) < 1e-9, dial[0]);
    assert.deepEqual(dial.slice(1), [41, 9, '0' + '1'.repeat(11) + '0'.repeat(29)]);
    const sent = await page.evaluate(() => window.__mock.emitted().map((e) => e.name));
    assert.deepEqual(sent, ['uiReady']);
    assert.deepEqual([page.pageErrors, page.consoleErrors], [[], []]);
    await page.context().close();
  });
});

describe('dial gestures', () => {
  test('drags: linear dials cover the range in 320 px, frequency and Q dials its logarithm', async () => {
    const page = await session.open();
    const cases = [
      // control, start, pixels up, shift, committed
      ['REG.GAIN', 0, 80, false, 12],
      ['REG.GAIN', 0, 80, true, 1.8],
      ['REG.GAIN', 0, 400, false, 24],
      ['REG.GAIN', 24, -80, false, 12],
      ['ATTEN', 0, 32, false, 2.4],
      ['OUTPUT', 0, -40, false, -6],
      ['REG.FREQ', 20, 160, false, 632.46],
      ['REG.FREQ', 20, 160, true, 33.58],
      ['REG.FREQ', 20000, -320, false, 20],
      ['REG.FREQ', 20, 400, false, 20000],
      ['REG.Q', 0.05, 160, false, 1.225]
    ];
    for (const [name, start, dy, shift, committed] of cases) {
      await engineSet(page, name, start);
      await drag(page, name, dy, { shift });
      assert.equal(await valueOf(page, name), committed, `${name} from ${start}, ${dy}px${shift ? ' with Shift' : ''}`);
    }
    await page.context().close();
  });

  test('a drag that passes the end stops there, and the next drag starts from the end', async () => {
    const page = await session.open();
    await engineSet(page, 'REG.GAIN', 0);
    await drag(page, 'REG.GAIN', 400);
    assert.equal(await valueOf(page, 'REG.GAIN'), 24);
    await drag(page, 'REG.GAIN', -16);
    assert.equal(await valueOf(page, 'REG.GAIN'), 21.6);
    // An engine value beyond the range paints at the end, and a drag starts
    // from what is painted.
    await engineSet(page, 'REG.GAIN', 40);
    await drag(page, 'REG.GAIN', -16);
    assert.equal(await valueOf(page, 'REG.GAIN'), 21.6);
    await page.context().close();
  });

  test('wheel and arrow keys: linear steps, logarithmic travel, and no stall at a fine step', async () => {
    const page = await session.open();
    const up = { deltaY: -100 };
    const down = { deltaY: 100 };
    const cases = [
      // control, start, gesture, committed
      ['REG.GAIN', 0, ['wheel', up], 0.6],
      ['REG.GAIN', 0, ['wheel', { deltaY: -3 }], 0.6],
      ['REG.GAIN', 0, ['wheel', down], -0.6],
      ['REG.GAIN', 0, ['wheel', { deltaY: -100, shiftKey: true }], 0.12],
      // Shift moves the wheel's delta sideways in most browsers.
      ['REG.GAIN', 0, ['wheel', { deltaY: 0, deltaX: -100, shiftKey: true }], 0.12],
      ['REG.GAIN', 0, ['key', 'ArrowUp'], 0.1],
      ['REG.GAIN', 0, ['key', 'ArrowRight', true], 0.01],
      ['REG.GAIN', 0, ['key', 'ArrowLeft'], -0.1],
      ['REG.GAIN', 0, ['key', 'ArrowDown', true], -0.01],
      ['REG.GAIN', 24, ['key', 'ArrowUp'], 24],
      ['ATTEN', 0, ['key', 'ArrowUp'], 1],
      ['ATTEN', 0, ['wheel', up], 0.3],
      ['OUTPUT', 0, ['wheel', down], -0.6],
      ['REG.FREQ', 1000, ['wheel', up], 1090.18],
      ['REG.FREQ', 1000, ['wheel', down], 917.28],
      ['REG.FREQ', 1000, ['wheel', { deltaY: -1, shiftKey: true }], 1017.42],
      ['REG.FREQ', 1000, ['key', 'ArrowUp'], 1017.42],
      ['REG.FREQ', 1000, ['key', 'ArrowUp', true], 1001.73],
      ['REG.FREQ', 20000, ['key', 'ArrowUp'], 20000],
      ['REG.Q', 1, ['wheel', up], 1.083],
      // 0.05 x 600^(1/4000) quantises back to 0.050: one step instead.
      ['REG.Q', 0.05, ['key', 'ArrowUp', true], 0.051],
      ['REG.Q', 0.05, ['key', 'ArrowDown', true], 0.05],
      ['FOCUS.FREQ', 1000, ['key', 'ArrowDown'], 982.88],
      ['FOCUS.Q', 1, ['wheel', down], 0.923],
      ['PAN', 0, ['key', 'ArrowRight'], 0.1],
      ['PAN', 0, ['key', 'ArrowLeft', true], -0.01],
      ['SAT.MIX', 0, ['key', 'ArrowUp'], 1],
      ['SAT.DRIVE', 0, ['key', 'ArrowDown'], 0]
    ];
    for (const [name, start, [kind, arg, shift], committed] of cases) {
      await engineSet(page, name, start);
      const prevented = kind === 'wheel' ? await wheel(page, name, arg) : await key(page, name, arg, shift);
      assert.equal(prevented, true, `${name} ${kind} default prevented`);
      assert.equal(await valueOf(page, name), committed, `${name} from ${start}: ${kind} ${JSON.stringify(arg)}`);
    }
    await page.context().close();
  });

  test('keys other than the arrows and wheels on faders do nothing', async () => {
    const page = await session.open();
    await clearLog(page);
    for (const keyName of ['PageUp', 'Home', 'Enter', '+', 'a']) {
      assert.equal(await key(page, 'REG.GAIN', keyName), false, keyName);
      assert.equal(await key(page, 'PAN', keyName), false, keyName);
    }
    assert.equal(await wheel(page, 'PAN', { deltaY: -100 }), false);
    assert.equal(await valueOf(page, 'REG.GAIN'), 4.38);
    assert.equal(await valueOf(page, 'PAN'), 0);
    assert.deepEqual(await params(page), []);
    await page.context().close();
  });
});

describe('faders', () => {
  test('a press jumps to the pointer, a drag follows it and stops at the ends', async () => {
    const page = await session.open();
    const cases = [['SAT.MIX', 0.75, 75], ['SAT.DRIVE', 0.5, 12], ['PAN', 0.75, 0.5], ['PAN', 0, -1]];
    for (const [name, at, committed] of cases) {
      const box = await page.locator(CONTROLS[name]).boundingBox();
      await page.mouse.click(box.x + box.width * at, box.y + box.height / 2);
      assert.equal(await valueOf(page, name), committed, `${name} pressed at ${at}`);
    }
    const box = await page.locator(CONTROLS.PAN).boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width + 200, box.y - 30, { steps: 4 });
    assert.equal(await valueOf(page, 'PAN'), 1);
    await page.mouse.up();
    assert.equal(await shown(page, 'PAN'), '+1.00');
    const fill = await page.evaluate((s) => document.querySelector(s).style.getPropertyValue('--fill'), CONTROLS.PAN);
    assert.equal(fill, '100%');
    await page.context().close();
  });
});

describe('what the controls send', () => {
  test('each control sends its own identifier and its plain value through "param"', async () => {
    const page = await session.open();
    // The selection holds only among bands the console knows.
    await page.evaluate(() => window.__mock.inject('state', {
      bands: Array.from({ length: 24 }, (_, index) => ({ index })), selectedBand: 3 }));
    const cases = [
      ['REG.FREQ', 'b3_freq'], ['REG.GAIN', 'b3_gain'], ['REG.Q', 'b3_q'], ['ATTEN', 'b3_anatten'],
      ['OUTPUT', 'outputGain'], ['FOCUS.FREQ', 'b3_freq'], ['FOCUS.GAIN', 'b3_gain'], ['FOCUS.Q', 'b3_q'],
      ['FOCUS.OUTPUT', 'outputGain'], ['SAT.DRIVE', 'b3_satdrive'], ['SAT.MIX', 'b3_satmix'], ['PAN', 'outputPan']
    ];
    for (const [name, id] of cases) {
      await clearLog(page);
      await key(page, name, 'ArrowUp');
      assert.deepEqual(await params(page), [{ id, value: await valueOf(page, name) }], name);
    }
    // A drag sends each committed value in the dial's own unit.
    await clearLog(page);
    await engineSet(page, 'REG.FREQ', 20);
    await drag(page, 'REG.FREQ', 160);
    const sent = await params(page);
    assert.ok(sent.length >= 2 && sent.every((p) => p.id === 'b3_freq'));
    assert.equal(sent.at(-1).value, 632.46);
    await page.context().close();
  });

  test('engine values repaint the controls at once, clamped, and send nothing', async () => {
    const page = await session.open();
    await clearLog(page);
    const cases = [
      ['REG.FREQ', 999.996, ['1000.00', 'Hz'], '999.996'],
      ['REG.FREQ', 1000, ['1.00', 'kHz'], '1000'],
      ['REG.FREQ', 50000, ['20.00', 'kHz'], '20000'],
      ['REG.GAIN', -40, ['-24.00', 'dB'], '-24'],
      ['REG.Q', 0.001, ['0.050', 'Q'], '0.05'],
      ['ATTEN', 0.05, ['--', 'dB'], '0.05'],
      ['ATTEN', 0.1, ['0.1', 'dB'], '0.1'],
      ['ATTEN', 30, ['24.0', 'dB'], '24'],
      ['PAN', -0.35, '-0.35', '-0.35'],
      ['PAN', 7, '+1.00', '1'],
      ['SAT.MIX', 150, '100.0 %', '100'],
      ['SAT.DRIVE', -3, '0.00 dB', '0']
    ];
    for (const [name, value, text, aria] of cases) {
      await engineSet(page, name, value);
      assert.deepEqual(await shown(page, name), text, `${name} at ${value}`);
      const [ariaNow, raf] = await page.evaluate((s) => {
        const el = document.querySelector(s);
        return [el.getAttribute('aria-valuenow'), el._raf || 0];
      }, CONTROLS[name]);
      assert.deepEqual([ariaNow, raf], [aria, 0], name);
    }
    assert.deepEqual(await params(page), []);
    await page.context().close();
  });

  test('the pointer turns and the ticks light by the linear or logarithmic position', async () => {
    const page = await session.open();
    const cases = [
      // control, engine value, pointer angle, lit ticks
      ['REG.GAIN', 12, 67.5, 30],
      ['REG.GAIN', -40, -135, 0],
      ['REG.GAIN', 99, 135, 40],
      ['OUTPUT', -23.4, -131.625, 1],
      ['REG.FREQ', 632.4555, 0, 20],
      ['REG.FREQ', 20, -135, 0],
      ['REG.Q', 30, 135, 40],
      ['REG.Q', 0.05 * Math.pow(600, 0.25), -67.5, 10]
    ];
    for (const [name, value, angle, lit] of cases) {
      await engineSet(page, name, value);
      const [turn, count] = await page.evaluate((s) => {
        const enc = document.querySelector(s);
        return [Number(/rotate\(([-\d.e]+) /.exec(enc.querySelector('.enc__pointer').getAttribute('transform'))[1]),
          enc.querySelectorAll('.enc__tick--lit').length];
      }, CONTROLS[name]);
      assert.ok(Math.abs(turn - angle) < 1e-3, `${name} at ${value} turns ${turn}`);
      assert.equal(count, lit, `${name} at ${value}`);
    }
    await page.context().close();
  });
});

describe('easing', () => {
  // Starts a gesture and samples the drawn value text each frame until the
  // dial settles.
  const sampleEase = (page, name, gesture) => page.evaluate(([s, [type, init]]) => new Promise((resolve) => {
    const enc = document.querySelector(s);
    const texts = [];
    const frame = () => {
      texts.push(enc.querySelector('.enc__value').textContent);
      if (enc._raf) {
        requestAnimationFrame(frame);
      } else {
        resolve(texts);
      }
    };
    const Kind = type === 'wheel' ? WheelEvent : KeyboardEvent;
    enc.dispatchEvent(new Kind(type, { bubbles: true, cancelable: true, ...init }));
    requestAnimationFrame(frame);
  }), [CONTROLS[name], gesture]);

  test('a gesture eases the drawing to the committed value; the ATTEN rule holds meanwhile', async () => {
    const page = await session.open();
    await engineSet(page, 'REG.GAIN', 0);
    await drag(page, 'REG.GAIN', 80);
    assert.equal(await valueOf(page, 'REG.GAIN'), 12);
    await settle(page, 'REG.GAIN');
    assert.deepEqual(await shown(page, 'REG.GAIN'), ['12.00', 'dB']);

    const texts = (await sampleEase(page, 'REG.GAIN', ['keydown', { key: 'ArrowDown' }])).map(Number);
    assert.ok(texts.length >= 3, `eased over ${texts.length} frames`);
    assert.ok(texts.slice(0, -1).some((t) => t > 11.9 && t < 12), JSON.stringify(texts));
    assert.deepEqual(texts.slice(1), [...texts.slice(1)].sort((a, b) => b - a), 'eases one way');
    assert.equal(texts.at(-1), 11.9);

    await engineSet(page, 'ATTEN', 0);
    const attenTexts = await sampleEase(page, 'ATTEN', ['wheel', { deltaY: -1, shiftKey: true }]);
    assert.ok(attenTexts.length >= 3 && attenTexts.includes('--'), JSON.stringify(attenTexts));
    assert.deepEqual([...new Set(attenTexts)].sort(), ['--', '0.1'], JSON.stringify(attenTexts));
    await page.context().close();
  });

  test('the echo of the user\'s own value leaves the ease running; any other engine value snaps', async () => {
    const page = await session.open();
    await engineSet(page, 'REG.GAIN', 0);
    const result = await page.evaluate((s) => {
      const enc = document.querySelector(s);
      enc.dispatchEvent(new WheelEvent('wheel', { deltaY: -1, bubbles: true, cancelable: true }));
      const easing = Boolean(enc._raf);
      // The engine writes back the very value the user committed.
      enc.dispatchEvent(new CustomEvent('enc:sync', { bubbles: true }));
      const afterEcho = Boolean(enc._raf);
      window.quorvel.setEncoder(enc, -5);
      return [easing, afterEcho, Boolean(enc._raf), enc.querySelector('.enc__value').textContent];
    }, CONTROLS['REG.GAIN']);
    assert.deepEqual(result, [true, true, false, '-5.00']);
    await page.context().close();
  });
});

describe('bad state payloads', () => {
  test('never throw out of the handlers and leave every control usable', async () => {
    const page = await session.open();
    const payloads = [
      '{ not json',
      42,
      [],
      { bands: 'none' },
      { bands: [null, 7, 'x'], selectedBand: 1 },
      { bands: [{}], selectedBand: 0 },
      { bands: [{ freq: 'high', gain: null, q: {}, analogAtten: [], satDrive: true, satMix: '50' }] },
      { bands: [{ freq: NaN, gain: Infinity, q: -Infinity, analogAtten: NaN, satDrive: NaN, satMix: Infinity }] },
      { outputGain: Infinity, outputPan: NaN, selectedBand: 'two', soloBand: {} },
      { outputGain: '3', outputPan: [1], selectedBand: -9 },
      { selectedBand: NaN, bands: [{ freq: 100 }] }
    ];
    for (const payload of payloads) {
      await page.evaluate((p) => window.__mock.inject('state', p), payload);
    }
    assert.deepEqual(page.pageErrors, []);
    assert.ok(page.consoleErrors.every((text) => text.startsWith('quorvel state:')), JSON.stringify(page.consoleErrors));
    await page.evaluate(() => window.__mock.inject('state', { bands: [], selectedBand: 0 }));
    for (const name of Object.keys(CONTROLS)) {
      const before = await valueOf(page, name);
      assert.ok(Number.isFinite(before), `${name} holds ${before}`);
      await clearLog(page);
      await key(page, name, before >= (name === 'PAN' ? 0.9 : 23) ? 'ArrowDown' : 'ArrowUp');
      const after = await valueOf(page, name);
      assert.notEqual(after, before, name);
      assert.deepEqual((await params(page)).map((p) => p.value), [after], name);
      const text = await shown(page, name);
      assert.ok(!/NaN|Infinity/.test(JSON.stringify(text)), `${name} shows ${text}`);
    }
    await page.context().close();
  });
});
