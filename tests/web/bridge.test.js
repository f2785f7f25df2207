'use strict';

// bridge.js on the real page in headless Chromium, against a mock backend.
const assert = require('node:assert/strict');
const { after, before, describe, test } = require('node:test');
const { PageSession } = require('./harness.js');

const session = new PageSession();
before(() => session.start());
after(() => session.stop());

const inject = (page, name, payload) => page.evaluate(([n, p]) => window.__mock.inject(n, p), [name, payload]);
const emitted = (page, name) => page.evaluate((n) => window.__mock.emitted(n).map((e) => [e.name, e.payload]), name);
const clearLog = (page) => page.evaluate(() => window.__mock.clear());
const engineFields = (page) => page.evaluate(() => {
  const e = window.quorvel;
  return {
    bands: e.bands, curve: e.curve, spectrumPre: e.spectrumPre, spectrumPost: e.spectrumPost,
    globals: e.globals, selected: e.selected, soloBand: e.soloBand,
    displayRange: String(e.displayRange), analyzerRes: String(e.analyzerRes),
    analyzerSpeed: String(e.analyzerSpeed), abSlot: String(e.abSlot),
    inPeakDb: String(e.inPeakDb), outPeakDb: String(e.outPeakDb)
  };
});

// Counts the document events the bridge announces.
async function countAnnouncements(page) {
  await page.evaluate(() => {
    window.__announced = { 'engine:state': 0, 'engine:telemetry': 0 };
    for (const name of Object.keys(window.__announced)) {
      document.addEventListener(name, (event) => {
        window.__announced[name] += event.detail === window.quorvel ? 1 : 1000;
      });
    }
  });
}
const announced = (page) => page.evaluate(() => window.__announced);

function band(index, fields = {}) {
  return {
    index, type: 'Bell', typeId: 0, freq: 1000, gain: 0, q: 1, slope: '12', placement: 'Stereo',
    enabled: false, analog: false, analogAtten: 0, sat: false, satDrive: 0, satMix: 0, satStyle: 0, ...fields
  };
}

// The processor's 24 bands at their factory position.
const ALL_BANDS = Array.from({ length: 24 }, (_, i) => band(i));

const FULL_STATE = {
  bands: [band(0), band(1, { enabled: true, freq: 250 })],
  curve: [0, 1.5, -2],
  bypass: true, autoGain: false, phaseInvert: 1, panMode: 0, analyzerPre: true, analyzerPost: false,
  selectedBand: 1, bandCount: 2, soloBand: 1, displayRange: 2, analyzerRes: 3, analyzerSpeed: 1, abSlot: 1,
  outputGain: -3.5, outputPan: 0.25
};

describe('bridge start-up', () => {
  test('without a backend there is no engine object and the page still renders', async () => {
    const page = await session.open({ backend: false });
    const result = await page.evaluate(() => {
      document.querySelector('[data-param="bypass"]').click();
      document.querySelector('[data-theme-toggle]').click();
      return { hasEngine: 'quorvel' in window, consoleShown: document.querySelector('.console').offsetHeight };
    });
    assert.equal(result.hasEngine, false);
    assert.ok(result.consoleShown > 0);
    assert.deepEqual(page.pageErrors, []);
    assert.deepEqual(page.consoleErrors, []);
    await page.context().close();
  });

  test('registers both listeners, then sends one empty "uiReady" with the engine complete', async () => {
    const page = await session.open();
    const log = await page.evaluate(() => window.__mock.log);
    assert.deepEqual(log.map((e) => [e.kind, e.name]),
      [['listen', 'state'], ['listen', 'telemetry'], ['emit', 'uiReady']]);
    assert.deepEqual(log[2].payload, {});
    assert.equal(log[2].engineReady, true);
    assert.deepEqual(await engineFields(page), {
      bands: [], curve: [], spectrumPre: [], spectrumPost: [], globals: {}, selected: 0, soloBand: -1,
      displayRange: 'undefined', analyzerRes: 'undefined', analyzerSpeed: 'undefined', abSlot: 'undefined',
      inPeakDb: 'undefined', outPeakDb: 'undefined'
    });
    await page.context().close();
  });
});

describe('state and telemetry', () => {
  let page;
  before(async () => {
    page = await session.open();
    await countAnnouncements(page);
  });
  after(() => page.context().close());

  test('a "state" object and the same state as JSON text fill the engine alike', async () => {
    const expected = {
      bands: FULL_STATE.bands, curve: [0, 1.5, -2],
      globals: { bypass: true, autoGain: false, phaseInvert: true, panMode: false, analyzerPre: true,
        analyzerPost: false, outputGain: -3.5, outputPan: 0.25 },
      selected: 1, soloBand: 1, displayRange: '2', analyzerRes: '3', analyzerSpeed: '1', abSlot: '1'
    };
    for (const payload of [FULL_STATE, JSON.stringify(FULL_STATE)]) {
      await inject(page, 'state', { bands: [band(7)], selectedBand: 7 });
      await inject(page, 'state', payload);
      const fields = await engineFields(page);
      for (const [key, value] of Object.entries(expected)) {
        assert.deepEqual(fields[key], value, key);
      }
    }
    assert.equal((await announced(page))['engine:state'], 4);
  });

  test('absent and mistyped "state" fields take their defaults', async () => {
    const cases = [
      [{}, { bands: [], curve: [], selected: 0, soloBand: -1, displayRange: 'NaN', abSlot: 'NaN' }],
      [{ bands: 'x', curve: { 0: 1 }, selectedBand: 'two', soloBand: '3', displayRange: '2' },
        { bands: [], curve: [], selected: 0, soloBand: -1, displayRange: '2' }],
      // With bands known, so the console keeps the selection the bridge stored.
      [{ bands: ALL_BANDS, selectedBand: '4', soloBand: 23, abSlot: null }, { selected: 4, soloBand: 23, abSlot: '0' }]
    ];
    for (const [payload, expected] of cases) {
      await inject(page, 'state', payload);
      const fields = await engineFields(page);
      for (const [key, value] of Object.entries(expected)) {
        assert.deepEqual(fields[key], value, JSON.stringify(payload) + ' ' + key);
      }
      assert.deepEqual(fields.globals, { bypass: false, autoGain: false, phaseInvert: false, panMode: false,
        analyzerPre: false, analyzerPost: false, outputGain: 0, outputPan: 0 });
    }
    await inject(page, 'state', { outputGain: '3', outputPan: 0.5 });
    assert.deepEqual((await engineFields(page)).globals.outputGain, 0);
  });

  test('"telemetry" fills the spectra and peaks, absent fields empty or not-a-number', async () => {
    const before = (await announced(page))['engine:telemetry'];
    await inject(page, 'telemetry', JSON.stringify({ pre: [-60, -50], post: [-40], inPeakDb: -6, outPeakDb: '-3.5' }));
    let fields = await engineFields(page);
    assert.deepEqual([fields.spectrumPre, fields.spectrumPost, fields.inPeakDb, fields.outPeakDb],
      [[-60, -50], [-40], '-6', '-3.5']);
    await inject(page, 'telemetry', { pre: 5 });
    fields = await engineFields(page);
    assert.deepEqual([fields.spectrumPre, fields.spectrumPost, fields.inPeakDb, fields.outPeakDb],
      [[], [], 'NaN', 'NaN']);
    assert.equal((await announced(page))['engine:telemetry'], before + 2);
  });

  test('an empty payload is dropped without an announcement or an error', async () => {
    await inject(page, 'state', FULL_STATE);
    const counts = await announced(page);
    for (const payload of [null, '', 'null', 0]) {
      await inject(page, 'state', payload);
      await inject(page, 'telemetry', payload);
    }
    assert.deepEqual(await announced(page), counts);
    assert.equal((await engineFields(page)).selected, 1);
    assert.deepEqual(page.consoleErrors, []);
  });

  test('a message that fails is logged with its prefix, keeps what was filled and is not announced', async () => {
    await inject(page, 'state', FULL_STATE);
    await inject(page, 'telemetry', { pre: [1], post: [1], inPeakDb: 0, outPeakDb: 0 });
    const counts = await announced(page);
    await inject(page, 'state', '{"bands": [');
    await page.evaluate(() => {
      const throwing = { pre: [9, 9] };
      Object.defineProperty(throwing, 'post', { get() { throw new Error('bad post'); } });
      window.__mock.inject('telemetry', throwing);
      const partial = { bands: [{ index: 3 }] };
      Object.defineProperty(partial, 'curve', { get() { throw new Error('bad curve'); } });
      window.__mock.inject('state', partial);
    });
    assert.deepEqual(await announced(page), counts);
    const fields = await engineFields(page);
    assert.deepEqual(fields.bands, [{ index: 3 }]);
    assert.deepEqual(fields.curve, [0, 1.5, -2]);
    assert.deepEqual(fields.spectrumPre, [9, 9]);
    assert.deepEqual(fields.spectrumPost, [1]);
    assert.equal(page.consoleErrors.length, 3);
    assert.match(page.consoleErrors[0], /^quorvel state: SyntaxError/);
    assert.match(page.consoleErrors[1], /^quorvel telemetry: Error: bad post/);
    assert.match(page.consoleErrors[2], /^quorvel state: Error: bad curve/);
    page.consoleErrors.length = 0;
  });
});

describe('routing page edits to "param"', () => {
  let page;
  before(async () => {
    page = await session.open();
    // Every lamp dark, band 06 selected; pushed before the fixtures go in, so
    // the console's state sync leaves their values as they are.
    await inject(page, 'state', { bands: ALL_BANDS, selectedBand: 5 });
    // Fixtures for the routes the console's markup does not exercise.
    await page.evaluate(() => {
      const add = (parent, html) => {
        parent.insertAdjacentHTML('beforeend', html);
        return parent.lastElementChild;
      };
      const registers = document.querySelector('.registers');
      add(registers, '<div data-enc data-unit="%" data-value="5" id="reg-percent"></div>');
      add(registers, '<div data-enc data-unit="Hz" data-value="abc" id="reg-bad"></div>');
      add(registers, '<div data-enc data-unit="Hz" data-value="" id="reg-blank"></div>');
      add(registers, '<div data-enc data-unit="dB" data-enc-focus="pan" data-value="1" id="focus-other"></div>');
      add(document.querySelector('.master'), '<div data-atten-field><div data-enc data-value="3" id="master-atten"></div></div>');
      add(document.body, '<div data-enc data-unit="Hz" data-value="100" id="loose-dial"></div>');
      add(document.body, '<div data-fader data-value="1" id="loose-fader"></div>');
      add(document.querySelector('.saturator'), '<div data-fader data-value="2" id="sat-third"></div>');
      add(document.querySelector('.master'), '<button data-toggle data-param="toString" id="odd-toggle">X</button>');
    });
    await clearLog(page);
  });
  after(() => page.context().close());

  // Sets data-value on the control and fires its change event from a child,
  // as a dial's own readout would, so "nearest control" is exercised.
  async function change(selector, eventName, value) {
    await clearLog(page);
    await page.evaluate(([sel, name, v]) => {
      const control = document.querySelector(sel);
      if (v !== undefined) {
        control.setAttribute('data-value', v);
      }
      const source = control.firstElementChild || control;
      source.dispatchEvent(new CustomEvent(name, { bubbles: true }));
    }, [selector, eventName, value]);
    return emitted(page);
  }

  test('dials and faders send their plain value to the parameter their place names', async () => {
    const routes = [
      ['.registers [aria-label="Frequency"]', 'enc:change', '130.9', 'b5_freq', 130.9],
      ['.registers [aria-label="Gain"]', 'enc:change', '-24', 'b5_gain', -24],
      ['.registers [aria-label="Q"]', 'enc:change', '0.707', 'b5_q', 0.707],
      ['[data-enc-focus="freq"]', 'enc:change', '20000', 'b5_freq', 20000],
      ['[data-enc-focus="gain"]', 'enc:change', '1.5', 'b5_gain', 1.5],
      ['[data-enc-focus="q"]', 'enc:change', '30', 'b5_q', 30],
      ['[data-enc-focus="output"]', 'enc:change', '-6', 'outputGain', -6],
      ['[data-atten-field] [data-enc]', 'enc:change', '12.5', 'b5_anatten', 12.5],
      ['#master-atten', 'enc:change', '3', 'b5_anatten', 3],
      ['.master [aria-label="Output level"]', 'enc:change', '2.25', 'outputGain', 2.25],
      ['.saturator [aria-label="Saturator drive"]', 'fader:change', '18', 'b5_satdrive', 18],
      ['.saturator [aria-label="Saturator mix"]', 'fader:change', '55.5', 'b5_satmix', 55.5],
      ['.master [data-fader]', 'fader:change', '-1', 'outputPan', -1]
    ];
    for (const [selector, eventName, value, id, sent] of routes) {
      assert.deepEqual(await change(selector, eventName, value), [['param', { id, value: sent }]], selector);
    }
  });

  test('controls without a route or without a finite value send nothing', async () => {
    const silent = [
      ['#reg-percent', 'enc:change'], ['#reg-bad', 'enc:change'], ['#reg-blank', 'enc:change'],
      ['#focus-other', 'enc:change'], ['#loose-dial', 'enc:change'], ['#loose-fader', 'fader:change'],
      ['#sat-third', 'fader:change'], ['.registers', 'enc:change'], ['.registers [aria-label="Gain"]', 'fader:change']
    ];
    for (const [selector, eventName] of silent) {
      assert.deepEqual(await change(selector, eventName), [], selector);
    }
  });

  test('the band index is the selected band, or 0 when that is not a finite number', async () => {
    const cases = [[23, 'b23_q'], [Number.POSITIVE_INFINITY, 'b0_q'], ['7', 'b0_q'], [null, 'b0_q']];
    for (const [selected, id] of cases) {
      await page.evaluate((s) => { window.quorvel.selected = s; }, selected);
      assert.deepEqual(await change('.registers [aria-label="Q"]', 'enc:change', '2'), [['param', { id, value: 2 }]]);
    }
    await page.evaluate(() => { window.quorvel.selected = 5; });
  });

  test('toggle clicks send the lamp the console has just switched, band toggles for the selected band', async () => {
    const clicks = [
      ['[data-param="analyzerPre"]', 'analyzerPre', 1],
      ['[data-param="analyzerPre"]', 'analyzerPre', 0],
      ['[data-param="bypass"]', 'bypass', 1],
      ['[data-param="bandEnabled"]', 'b5_enabled', 1],
      ['[data-param="bandAnalog"]', 'b5_analog', 1],
      ['[data-param="bandSat"]', 'b5_sat', 1],
      ['[data-param="bandSat"]', 'b5_sat', 0],
      ['#odd-toggle', 'toString', 0]
    ];
    for (const [selector, id, value] of clicks) {
      await clearLog(page);
      await page.click(selector);
      assert.deepEqual(await emitted(page), [['param', { id, value }]], selector);
    }
    await clearLog(page);
    await page.click('[data-param="analyzerPost"]', { position: { x: 2, y: 2 } });
    await page.click('[data-init]');
    assert.deepEqual(await emitted(page), [['param', { id: 'analyzerPost', value: 1 }]]);
  });

  test('the theme button sends the palette the page has switched to', async () => {
    const sent = [];
    for (let i = 0; i < 2; i += 1) {
      await clearLog(page);
      await page.click('[data-theme-toggle]');
      sent.push(...await emitted(page));
    }
    assert.deepEqual(sent, [['theme', { name: 'light' }], ['theme', { name: 'dark' }]]);
  });

  test('the theme button in a page opened light sends "dark"', async () => {
    const light = await session.open({ query: '?theme=light' });
    await light.evaluate(() => window.__mock.clear());
    await light.click('[data-theme-toggle]');
    assert.deepEqual(await emitted(light, 'theme'), [['theme', { name: 'dark' }]]);
    await light.context().close();
  });
});

describe('moving controls from the engine', () => {
  let page;
  before(async () => {
    page = await session.open();
    await page.evaluate(() => {
      window.__syncs = [];
      for (const name of ['enc:sync', 'fader:sync']) {
        document.addEventListener(name, (event) => {
          window.__syncs.push([name, event.target.getAttribute('aria-label'), event.target.getAttribute('data-value')]);
        });
      }
    });
  });
  after(() => page.context().close());

  const takeSyncs = () => page.evaluate(() => window.__syncs.splice(0));

  test('setEncoder and setFader write and announce only a finite value that differs by 1e-9 or more', async () => {
    const result = await page.evaluate(() => {
      const e = window.quorvel;
      const gain = document.querySelector('.registers [aria-label="Gain"]');
      const mix = document.querySelector('.saturator [aria-label="Saturator mix"]');
      gain.setAttribute('data-value', '4.38');
      mix.setAttribute('data-value', '10');
      const values = [];
      for (const v of [4.38 + 5e-10, 4.38 - 9e-10, Number.NaN, Number.POSITIVE_INFINITY, '7', 4.38 + 2e-9, -24]) {
        e.setEncoder(gain, v);
        values.push(gain.getAttribute('data-value'));
      }
      e.setFader(mix, 10 + 1e-10);
      e.setFader(mix, 55.5);
      e.setEncoder(null, 3);
      e.setFader(undefined, 3);
      gain.setAttribute('data-value', 'junk');
      e.setEncoder(gain, 1);
      return values;
    });
    assert.deepEqual(result, ['4.38', '4.38', '4.38', '4.38', '4.38', String(4.38 + 2e-9), '-24']);
    assert.deepEqual(await takeSyncs(), [
      ['enc:sync', 'Gain', String(4.38 + 2e-9)], ['enc:sync', 'Gain', '-24'],
      ['fader:sync', 'Saturator mix', '55.5'], ['enc:sync', 'Gain', '1']
    ]);
    assert.deepEqual(page.pageErrors, []);
  });

  test('a change event a control fires while being synced is not sent; the next user change is', async () => {
    await clearLog(page);
    await page.evaluate(() => {
      const dial = document.querySelector('[data-enc-focus="output"]');
      const fader = document.querySelector('.master [data-fader]');
      dial.addEventListener('enc:sync', () => dial.dispatchEvent(new CustomEvent('enc:change', { bubbles: true })));
      fader.addEventListener('fader:sync', () => fader.dispatchEvent(new CustomEvent('fader:change', { bubbles: true })));
      window.quorvel.setEncoder(dial, -12);
      window.quorvel.setFader(fader, 0.5);
      dial.dispatchEvent(new CustomEvent('enc:change', { bubbles: true }));
    });
    assert.deepEqual(await emitted(page), [['param', { id: 'outputGain', value: -12 }]]);
    await takeSyncs();
  });

  test('setToggle lights or darkens the named switch and leaves a matching one untouched', async () => {
    await clearLog(page);
    const result = await page.evaluate(() => {
      const e = window.quorvel;
      const button = document.querySelector('[data-param="autoGain"]');
      const read = () => [button.classList.contains('is-on'), button.getAttribute('aria-pressed')];
      const steps = [];
      e.setToggle('autoGain', true);
      steps.push(read());
      button.setAttribute('aria-pressed', 'mixed');
      e.setToggle('autoGain', 1);
      steps.push(read());
      e.setToggle('autoGain', false);
      steps.push(read());
      e.setToggle('noSuchSwitch', true);
      e.setToggle('bandEnabled', true);
      steps.push(document.querySelector('[data-param="bandEnabled"]').getAttribute('aria-pressed'));
      return steps;
    });
    assert.deepEqual(result, [[true, 'true'], [true, 'mixed'], [false, 'false'], 'true']);
    assert.deepEqual(await emitted(page), []);
  });

  test('a "state" moves the console to the engine values without echoing an edit', async () => {
    await clearLog(page);
    const state = {
      ...FULL_STATE,
      selectedBand: 1,
      autoGain: true,
      bands: [band(0), band(1, { enabled: true, sat: true, freq: 2500, gain: -6, q: 4, analogAtten: 6,
        satDrive: 12, satMix: 40 })]
    };
    await inject(page, 'state', state);
    const shown = await page.evaluate(() => {
      const value = (selector) => document.querySelector(selector).getAttribute('data-value');
      const lit = (param) => document.querySelector(`[data-param="${param}"]`).classList.contains('is-on');
      return {
        freq: value('.registers [aria-label="Frequency"]'), focusQ: value('[data-enc-focus="q"]'),
        atten: value('[data-atten-field] [data-enc]'), drive: value('[aria-label="Saturator drive"]'),
        mix: value('[aria-label="Saturator mix"]'), output: value('.master [data-enc]'), pan: value('.master [data-fader]'),
        lamps: ['bypass', 'autoGain', 'phaseInvert', 'panMode', 'bandEnabled', 'bandAnalog', 'bandSat'].map(lit)
      };
    });
    assert.deepEqual(shown, {
      freq: '2500', focusQ: '4', atten: '6', drive: '12', mix: '40', output: '-3.5', pan: '0.25',
      lamps: [true, true, true, false, true, false, true]
    });
    assert.deepEqual(await emitted(page), []);
  });
});
