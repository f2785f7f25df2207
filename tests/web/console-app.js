'use strict';

// Opens the page with the console object published as window.__app, so tests
// can drive the calls the components make on each other (the engine's
// repaints) without waiting for a real state push. Only the test copy of the
// served script is changed.
async function openWithApp(session, options) {
  const page = await session.open(options);
  await page.route('**/main.js', async (route) => {
    const response = await route.fetch();
    const body = (await response.text()).replace(/\}\)\(\);\s*$/, 'window.__app = app;\n})();\n');
    await route.fulfill({ response, body });
  });
  await page.reload();
  await page.waitForFunction(() => Boolean(window.__app));
  await page.evaluate(() => window.__mock && window.__mock.clear());
  return page;
}

// What the page sent since the last clear, as [name, payload] pairs.
const sent = (page) => page.evaluate(() => window.__mock.emitted().map((e) => [e.name, e.payload]));
const clearSent = (page) => page.evaluate(() => window.__mock.clear());

function band(index, fields = {}) {
  return {
    index, type: 'Bell', typeId: 0, freq: 1000, gain: 0, q: 1, slope: '12', placement: 'Stereo',
    enabled: false, analog: false, analogAtten: 0, sat: false, satDrive: 0, satMix: 0, satStyle: 0, ...fields
  };
}

function state(fields = {}) {
  return {
    bands: Array.from({ length: 24 }, (_, i) => band(i)), curve: [], bypass: false, autoGain: false,
    phaseInvert: false, panMode: false, analyzerPre: false, analyzerPost: false, selectedBand: 0, bandCount: 24,
    soloBand: -1, displayRange: 2, analyzerRes: 2, analyzerSpeed: 1, abSlot: 0, outputGain: 0, outputPan: 0,
    ...fields
  };
}

const inject = (page, name, payload) => page.evaluate(([n, p]) => window.__mock.inject(n, p), [name, payload]);

module.exports = { openWithApp, sent, clearSent, state, inject };
