'use strict';

// Band records and state pushes as the editor sends them, and what the page
// shows of the selection, for the listing and graph tests.
function band(index, fields = {}) {
  return {
    index, type: 'Bell', typeId: 0, freq: 1000, gain: 0, q: 1, slope: '12', placement: 'Stereo',
    enabled: false, analog: false, analogAtten: 0, sat: false, satDrive: 0, satMix: 0, satStyle: 0, ...fields
  };
}

// The 24 bands at the factory position, with the given ones changed.
function bands(changes = {}) {
  return Array.from({ length: 24 }, (_, i) => band(i, changes[i]));
}

function state(changes = {}, fields = {}) {
  return { bands: bands(changes), curve: [], selectedBand: 0, soloBand: -1, displayRange: 2, ...fields };
}

const inject = (page, payload) => page.evaluate((p) => window.__mock.inject('state', p), payload);
const sent = (page) => page.evaluate(() => window.__mock.emitted().map((e) => [e.name, e.payload]));
const clearLog = (page) => page.evaluate(() => window.__mock.clear());

// Every place that shows the selection, read at once.
const shownSelection = (page) => page.evaluate(() => {
  const selectedNodes = [...document.querySelectorAll('#scope-nodes .node.is-selected')];
  const selectedRows = [...document.querySelectorAll('[data-slot].is-selected')];
  const index = window.quorvel.selected;
  const record = window.quorvel.bands.find((b) => b && b.index === index);
  return {
    engine: index,
    nodes: selectedNodes.map((n) => Number(n.dataset.no) - 1),
    pressed: selectedNodes.map((n) => n.getAttribute('aria-pressed')),
    rows: selectedRows.map((r) => Number(r.dataset.index)),
    registerFreq: record ? Number(document.querySelector('.registers [data-unit="Hz"]').dataset.value) === record.freq
      : null,
    typeField: record ? [...document.querySelectorAll('.cmd-field')].find((f) => f.querySelector('.mono-label')
      .textContent.trim() === 'TYPE').querySelector('.field__value').textContent === record.type : null
  };
});

// The one band selected everywhere: graph, listing, registers, band bar and engine.
async function assertOneSelected(assert, page, index, listed = true) {
  assert.deepEqual(await shownSelection(page), {
    engine: index, nodes: [index], pressed: ['true'], rows: listed ? [index] : [], registerFreq: true, typeField: true
  });
}

module.exports = { band, bands, state, inject, sent, clearLog, shownSelection, assertOneSelected };
