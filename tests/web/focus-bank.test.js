'use strict';

// The focus bank's dials follow every state push while the bank is hidden
// (outside focus mode), and show the last pushed values when it opens.
const assert = require('node:assert/strict');
const { after, before, describe, test } = require('node:test');
const { PageSession } = require('./harness.js');
const { inject, state } = require('./band-fixtures.js');

const session = new PageSession();
before(() => session.start());
after(() => session.stop());

// What each bank dial holds and draws: value, aria value, texts, pointer
// angle and lit ticks.
const bankDials = (page) => page.evaluate(() => [...document.querySelectorAll('[data-focus-bank] [data-enc]')]
  .map((enc) => [enc.getAttribute('data-enc-focus'), enc.getAttribute('data-value'), enc.getAttribute('aria-valuenow'),
    enc.querySelector('.enc__value').textContent + ' ' + enc.querySelector('.enc__unit').textContent,
    Number(/rotate\(([-\d.e]+) /.exec(enc.querySelector('.enc__pointer').getAttribute('transform'))[1]),
    enc.querySelectorAll('.enc__tick--lit').length]));

const bankHidden = (page) => page.evaluate(() => document.querySelector('[data-focus-bank]').getAttribute('aria-hidden'));

async function toggleFocus(page, hidden) {
  await page.click('[data-focus-toggle]');
  await page.waitForFunction((want) => document.querySelector('[data-focus-bank]').getAttribute('aria-hidden') === want,
    hidden, { timeout: 5000 });
}

describe('the focus bank', () => {
  let page;
  before(async () => {
    // Without the shutter the switch is immediate and never busy.
    page = await session.open({ reducedMotion: 'reduce' });
  });
  after(() => page.context().close());

  test('keeps values and aria values while hidden and draws the newest push when it opens', async () => {
    assert.equal(await bankHidden(page), 'true');
    const push = (freq, gain, q, outputGain) => inject(page, state({ 2: { enabled: true, freq, gain, q } },
      { selectedBand: 2, outputGain }));
    await push(300, -6, 4, 2);
    await push(2500, 12, 0.25, -23.4);
    const held = (await bankDials(page)).map((dial) => dial.slice(0, 3));
    assert.deepEqual(held, [['freq', '2500', '2500'], ['gain', '12', '12'], ['q', '0.25', '0.25'],
      ['output', '-23.4', '-23.4']]);

    await toggleFocus(page, 'false');
    const logTurn = (value, min, max) => -135 + 270 * (Math.log(value / min) / Math.log(max / min));
    const lits = (turn) => Math.round(((turn + 135) / 270) * 40);
    const expect = async (texts, turns) => {
      const drawn = await bankDials(page);
      assert.deepEqual(drawn.map((dial) => dial[3]), texts);
      drawn.forEach(([name, , , , turn, lit], i) => {
        assert.ok(Math.abs(turn - turns[i]) < 1e-3, `${name} turns ${turn}, not ${turns[i]}`);
        assert.equal(lit, lits(turns[i]), name);
      });
    };
    await expect(['2.50 kHz', '12.00 dB', '0.250 Q', '-23.40 dB'],
      [logTurn(2500, 20, 20000), 67.5, logTurn(0.25, 0.05, 30), -131.625]);

    // Open, a push draws at once; closed again, the next opening shows the newest.
    await push(20, -24, 30, 0);
    await expect(['20.00 Hz', '-24.00 dB', '30.000 Q', '0.00 dB'], [-135, -135, 135, 0]);
    await toggleFocus(page, 'true');
    await push(1000, 3, 1, 6);
    await toggleFocus(page, 'false');
    await expect(['1.00 kHz', '3.00 dB', '1.000 Q', '6.00 dB'],
      [logTurn(1000, 20, 20000), 16.875, logTurn(1, 0.05, 30), 33.75]);
  });
});
