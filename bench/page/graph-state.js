'use strict';

// A "state" with 24 bands in use, spread over the spectrum, and a curve;
// `shift` moves every band and the curve, so that successive states differ.
function stateFor(shift) {
  const bands = Array.from({ length: 24 }, (_, i) => ({
    index: i, type: i % 3 ? 'Bell' : 'Low Shelf', typeId: i % 3 ? 0 : 1, freq: 30 * Math.pow(1.32, i) + shift,
    gain: ((i % 7) - 3) * 2.5, q: 0.7 + (i % 5) * 0.4, slope: '12', placement: 'Stereo', enabled: true,
    analog: false, analogAtten: 0, sat: false, satDrive: 0, satMix: 0, satStyle: 0
  }));
  const curve = Array.from({ length: 160 }, (_, j) => 9 * Math.sin(j / 9 + shift / 50) * Math.cos(j / 23));
  return { bands, curve, selectedBand: 5, soloBand: -1, displayRange: 2, bandCount: 24, outputGain: 0, outputPan: 0 };
}

module.exports = { stateFor };
