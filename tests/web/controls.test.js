'use strict';

// Switches, the solo button, the top bar's transport and the choice fields:
// what each gesture sends, and that the engine's repaints send nothing.
const assert = require('node:assert/strict');
const { after, before, describe, test } = require('node:test');
const { PageSession } = require('./harness.js');
const { openWithApp, sent, clearSent, state, inject } = require('./console-app.js');

const session = new PageSession();
before(() => session.start());
after(() => session.stop());

const lamp = (page, selector) => page.$eval(selector, (el) => [el.classList.contains('is-on'),
  el.getAttribute('aria-pressed')]);

async function pickFrom(page, label, option) {
  await page.click(`xpath=//*[contains(@class, "field")][.//*[normalize-space()="${label}"]
    or ancestor::*[contains(@class, "cmd-field")]/*[contains(@class, "mono-label")][normalize-space()="${label}"]]`);
  await page.click(`.field__menu .field__option >> text="${option}"`);
}

describe('switches', () => {
  test('a click flips the lamp and sends the new value for the right parameter', async () => {
    const page = await openWithApp(session);
    await inject(page, 'state', state({ selectedBand: 4 }));
    await clearSent(page);
    const cases = [
      ['analyzerPre', 'analyzerPre'], ['analyzerPost', 'analyzerPost'], ['bandEnabled', 'b4_enabled'],
      ['bandAnalog', 'b4_analog'], ['bandSat', 'b4_sat'], ['autoGain', 'autoGain'],
      ['phaseInvert', 'phaseInvert'], ['panMode', 'panMode'], ['bypass', 'bypass']
    ];
    for (const [name] of cases) {
      assert.deepEqual(await lamp(page, `[data-param="${name}"]`), [false, 'false'], name);
      await page.click(`[data-param="${name}"]`);
      assert.deepEqual(await lamp(page, `[data-param="${name}"]`), [true, 'true'], name);
    }
    await page.click('[data-param="bypass"]');
    assert.deepEqual(await lamp(page, '[data-param="bypass"]'), [false, 'false']);
    assert.deepEqual(await sent(page), [
      ...cases.map(([, id]) => ['param', { id, value: 1 }]),
      ['param', { id: 'bypass', value: 0 }]
    ]);
    await page.context().close();
  });
});

describe('solo', () => {
  const solo = (page) => page.$eval('[data-solo]', (el) => ({
    on: el.classList.contains('is-on'), pressed: el.getAttribute('aria-pressed'), label: el.textContent,
    aria: el.getAttribute('aria-label'), tip: el.getAttribute('data-tip')
  }));
  const NONE = 'слышно только эту полосу; нажмите ещё раз, чтобы вернуть все';

  test('the lamp, label, aria-label and hint follow the report; a press asks and never lights', async () => {
    const page = await openWithApp(session);
    assert.deepEqual(await solo(page), { on: false, pressed: 'false', label: 'SOLO',
      aria: 'Solo the selected band', tip: NONE });
    const cases = [
      // selected, soloed, shown, index sent by a press
      [2, 6, { on: false, pressed: 'false', label: 'SOLO', aria: 'Solo the selected band',
        tip: 'сейчас соло на полосе 07 — нажмите, чтобы переключить соло на эту' }, 2],
      [6, 6, { on: true, pressed: 'true', label: 'SOLO ON', aria: 'Stop soloing the selected band',
        tip: 'вернуть все полосы в микс' }, -1],
      [0, -1, { on: false, pressed: 'false', label: 'SOLO', aria: 'Solo the selected band', tip: NONE }, 0]
    ];
    for (const [selected, soloed, shown, index] of cases) {
      await page.evaluate(([s, b]) => {
        window.quorvel.selected = s;
        window.__app.paintSolo(b);
      }, [selected, soloed]);
      assert.deepEqual(await solo(page), shown, `selected ${selected}, solo ${soloed}`);
      await clearSent(page);
      await page.click('[data-solo]');
      assert.deepEqual(await sent(page), [['solo', { index }]]);
      assert.deepEqual(await solo(page), shown, 'the press itself changes nothing');
    }
    await page.context().close();
  });

  test('values the processor never reports paint as no solo and do not throw', async () => {
    const page = await openWithApp(session);
    await page.evaluate(() => {
      window.quorvel.selected = 3;
    });
    for (const bad of ['NaN', '"3"', 'undefined', 'null', '2.5', '99', '-7', 'Infinity', '{}']) {
      await page.evaluate((expr) => window.__app.paintSolo(eval(expr)), bad);
      assert.deepEqual(await solo(page), { on: false, pressed: 'false', label: 'SOLO',
        aria: 'Solo the selected band', tip: NONE }, bad);
    }
    await page.click('[data-solo]');
    assert.deepEqual(await sent(page), [['solo', { index: 3 }]]);
    assert.deepEqual(page.pageErrors, []);
    await page.context().close();
  });
});

describe('transport and banks', () => {
  test('U, R, A and B send in order; a bank lights at once and the report relights it', async () => {
    const page = await openWithApp(session);
    assert.deepEqual([await lamp(page, '[data-ab="a"]'), await lamp(page, '[data-ab="b"]')],
      [[true, 'true'], [false, 'false']]);
    await page.click('[data-undo]');
    await page.click('[data-redo]');
    await page.click('[data-ab="b"]');
    assert.deepEqual([await lamp(page, '[data-ab="a"]'), await lamp(page, '[data-ab="b"]')],
      [[false, 'false'], [true, 'true']]);
    await page.click('[data-ab="a"]');
    assert.deepEqual(await sent(page), [['undo', {}], ['redo', {}], ['ab', { slot: 'b' }], ['ab', { slot: 'a' }]]);
    // Only slot 1 is bank B; anything else the sync might hand over is bank A.
    for (const [slot, bLit] of [['1', true], ['0', false], ['1', true], ['"b"', false], ['1', true], ['NaN', false],
      ['1', true], ['undefined', false], ['1', true], ['true', false]]) {
      await page.evaluate((expr) => window.__app.markBank(eval(expr)), slot);
      assert.deepEqual([await lamp(page, '[data-ab="a"]'), await lamp(page, '[data-ab="b"]')],
        [[!bLit, String(!bLit)], [bLit, String(bLit)]], slot);
    }
    assert.equal((await sent(page)).length, 4, 'repaints send nothing');
    await page.context().close();
  });

  test('INIT asks once, forgets after 2.6 s, and sends "init" only on a second press in time', async () => {
    const page = await openWithApp(session);
    // Installed clocks keep running until paused.
    await page.clock.install();
    await page.clock.pauseAt(await page.evaluate(() => Date.now() + 1000));
    await page.evaluate(() => {
      window.__cancelled = [];
      window.quorvelMotion = { cancel: (el) => window.__cancelled.push(el.textContent) };
    });
    const init = () => page.$eval('[data-init]', (el) => [el.textContent, el.classList.contains('is-confirming')]);

    await page.click('[data-init]');
    assert.deepEqual(await init(), ['SURE?', true]);
    await page.clock.runFor(2599);
    assert.deepEqual(await init(), ['SURE?', true]);
    await page.clock.runFor(1);
    assert.deepEqual(await init(), ['INIT', false]);
    assert.deepEqual(await sent(page), []);

    await page.click('[data-init]');
    await page.clock.runFor(2500);
    await page.click('[data-init]');
    assert.deepEqual(await init(), ['INIT', false]);
    assert.deepEqual(await sent(page), [['init', {}]]);
    // The first press's timer is gone: the next press asks again.
    await page.clock.runFor(3000);
    await page.click('[data-init]');
    assert.deepEqual(await init(), ['SURE?', true]);
    assert.deepEqual(await sent(page), [['init', {}]]);
    // Every rewrite of the label stops a label animation first.
    assert.deepEqual(await page.evaluate(() => window.__cancelled), ['INIT', 'SURE?', 'INIT', 'SURE?', 'INIT']);
    await page.context().close();
  });
});

describe('choice fields', () => {
  test('each field sends its parameter and the option index, SLOPE one up; the shown option sends nothing',
    async () => {
      const page = await openWithApp(session);
      await inject(page, 'state', state({ selectedBand: 5 }));
      await clearSent(page);
      const cases = [
        ['RANGE', '30 dB', 'displayRange', 3], ['FFT', 'Low', 'analyzerRes', 0], ['SPEED', 'Fast', 'analyzerSpeed', 2],
        ['TYPE', 'Notch', 'b5_type', 5], ['ROUTE', 'Side', 'b5_placement', 4], ['SLOPE', 'BW', 'b5_slope', 15],
        ['SLOPE', '1.5', 'b5_slope', 1], ['SAT.STYLE', 'Fold', 'b5_satstyle', 2]
      ];
      for (const [label, option] of cases) {
        await pickFrom(page, label, option);
      }
      await pickFrom(page, 'SLOPE', '1.5');
      await pickFrom(page, 'TYPE', 'Notch');
      assert.deepEqual(await sent(page), cases.map(([, , id, value]) => ['param', { id, value }]));
      const shown = await page.$$eval('.field .field__value', (els) => els.map((el) => el.textContent));
      assert.deepEqual(shown, ['30 dB', 'Low', 'Fast', 'Notch', 'Side', '1.5', 'Fold']);
      await page.context().close();
    });

  test('a choice goes to the band selected when it is made, not when the list opened', async () => {
    const page = await openWithApp(session);
    await inject(page, 'state', state({ selectedBand: 2 }));
    await clearSent(page);
    await page.click('.cmd-field .field');
    await page.evaluate(() => {
      window.quorvel.selected = 9;
    });
    await page.click('.field__option >> text="High Cut"');
    assert.deepEqual(await sent(page), [['param', { id: 'b9_type', value: 4 }]]);
    await page.context().close();
  });

  test('fields are comboboxes, and the engine shows values without sending or throwing', async () => {
    const page = await openWithApp(session);
    const attrs = await page.$$eval('.field', (els) => els.map((el) => [el.getAttribute('role'),
      el.getAttribute('aria-haspopup'), el.getAttribute('aria-expanded'), el.getAttribute('aria-label')]));
    assert.deepEqual(attrs, ['RANGE', 'FFT', 'SPEED', 'TYPE', 'ROUTE', 'SLOPE', 'SAT.STYLE']
      .map((label) => ['combobox', 'listbox', 'false', label]));
    const shown = await page.evaluate(() => {
      const app = window.__app;
      app.setField('FFT', 'High');
      app.setField('RANGE', 12);
      app.setField('SPEED', null);
      app.setField('SPEED', undefined);
      app.setField('NOPE', 'x');
      app.setField(undefined, 'x');
      app.setField('SLOPE', '0');
      app.applyField(null, 'Bell');
      app.applyField(document.querySelector('.cmd-field .field'), undefined);
      // A text outside the list is shown but has no index to send.
      app.applyField(document.querySelectorAll('.cmd-field .field')[3], 'Grit');
      return Array.from(document.querySelectorAll('.field .field__value'), (el) => el.textContent);
    });
    assert.deepEqual(shown, ['12', 'High', '2', 'Bell', 'Stereo', '0', 'Grit']);
    assert.deepEqual(await sent(page), []);
    assert.deepEqual(page.pageErrors, []);

    // A shown text outside the list (SLOPE "0", FFT "4096" before the first
    // push) opens with the first option marked; choosing it is a change.
    await page.click('.cmd-field:has(.mono-label:text-is("SLOPE")) .field');
    const marked = await page.$$eval('.field__option', (els) => els.map((el) => el.getAttribute('aria-selected')));
    assert.deepEqual(marked.indexOf('true'), 0);
    assert.equal(marked.filter((v) => v === 'true').length, 1);
    await page.click('.field__option >> text="1.5"');
    assert.deepEqual(await sent(page), [['param', { id: 'b0_slope', value: 1 }]]);
    await page.context().close();
  });
});
