'use strict';

// The state sync against the user's own edits: a push that repeats the last
// engine values still pulls back whatever the user moved in between (a turn,
// a key, a click), so a processor that did not take an edit is shown as it is.
const assert = require('node:assert/strict');
const { after, before, describe, test } = require('node:test');
const { PageSession } = require('./harness.js');
const { state, inject } = require('./band-fixtures.js');

const session = new PageSession();
before(() => session.start());
after(() => session.stop());

const push = state({ 2: { enabled: true, freq: 800, gain: -3, q: 2, satMix: 40 } },
  { selectedBand: 2, autoGain: false, abSlot: 0, outputGain: -1, outputPan: 0.5 });

const shown = (page) => page.evaluate(() => {
  const value = (selector) => document.querySelector(selector).getAttribute('data-value');
  const lit = (selector) => document.querySelector(selector).classList.contains('is-on');
  return {
    gain: value('.registers [data-unit="dB"]'), focusGain: value('[data-enc-focus="gain"]'),
    output: value('.master [data-enc]'), mix: value('.saturator [aria-label="Saturator mix"]'),
    pan: value('.master [data-fader]'), autoGain: lit('[data-param="autoGain"]'), bandOn: lit('[data-param="bandEnabled"]'),
    bankA: lit('[data-ab="a"]'), bankB: lit('[data-ab="b"]')
  };
});

describe('a push that repeats the last one', () => {
  let page;
  let settled;
  before(async () => {
    page = await session.open();
    await inject(page, push);
    settled = await shown(page);
  });
  after(() => page.context().close());

  test('starts from the engine values', () => {
    assert.deepEqual(settled, { gain: '-3', focusGain: '-3', output: '-1', mix: '40', pan: '0.5', autoGain: false,
      bandOn: true, bankA: true, bankB: false });
  });

  // Each edit, then the same push again: everything is back where the engine has it.
  const edits = [
    ['a key on a dial', async () => {
      await page.focus('.registers [data-unit="dB"]');
      await page.keyboard.press('ArrowUp');
    }, { gain: '-2.9' }],
    ['a wheel turn on a focus dial', () => page.evaluate(() => document.querySelector('[data-enc-focus="gain"]')
      .dispatchEvent(new WheelEvent('wheel', { deltaY: -100, bubbles: true, cancelable: true }))), { focusGain: '-2.4' }],
    ['a drag on the master dial', () => page.evaluate(() => {
      const dial = document.querySelector('.master [data-enc]');
      const r = dial.getBoundingClientRect();
      const at = (type, y) => dial.dispatchEvent(new PointerEvent(type, { pointerId: 1, isPrimary: true,
        clientX: r.left + r.width / 2, clientY: y, bubbles: true, cancelable: true, buttons: 1 }));
      at('pointerdown', r.top + 20);
      at('pointermove', r.top + 10);
      at('pointerup', r.top + 10);
    }), { output: '0.5' }],
    ['a key on a fader', async () => {
      await page.focus('.saturator [aria-label="Saturator mix"]');
      await page.keyboard.press('ArrowRight');
    }, { mix: '41' }],
    ['a key on the pan fader', async () => {
      await page.focus('.master [data-fader]');
      await page.keyboard.press('ArrowLeft');
    }, { pan: '0.4' }],
    ['a click on a switch', () => page.click('[data-param="autoGain"]'), { autoGain: true }],
    ['a click on a band switch', () => page.click('[data-param="bandEnabled"]'), { bandOn: false }],
    ['a click on bank B', () => page.click('[data-ab="b"]'), { bankA: false, bankB: true }]
  ];
  for (const [name, edit, moved] of edits) {
    test(`pulls back ${name}`, async () => {
      await edit();
      assert.deepEqual(await shown(page), { ...settled, ...moved }, 'the edit shows');
      await inject(page, push);
      assert.deepEqual(await shown(page), settled);
    });
  }
});

// The bridge says it is ready before the console's script has run: a state
// answered at once, as a busy editor can, must still reach every control.
describe('a state that arrives before the console has bound itself', () => {
  let page;
  before(async () => {
    page = await session.open({ early: [(payload) => {
      const backend = window.__JUCE__.backend;
      const emit = backend.emitEvent;
      backend.emitEvent = (name, data) => {
        emit(name, data);
        if (name === 'uiReady') {
          window.__mock.inject('state', payload);
        }
      };
    }, push] });
  });
  after(() => page.context().close());

  test('is shown once the console starts', async () => {
    assert.deepEqual(await shown(page), { gain: '-3', focusGain: '-3', output: '-1', mix: '40', pan: '0.5',
      autoGain: false, bandOn: true, bankA: true, bankB: false });
    assert.equal(await page.evaluate(() => document.querySelectorAll('#scope-nodes .node').length), 1);
    assert.deepEqual(page.pageErrors, []);
  });
});
