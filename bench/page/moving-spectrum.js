'use strict';

// The moving spectrum the page benchmarks feed as telemetry: 512 levels in dB
// from 20 Hz to 20 kHz, a noise floor and seven partials that drift and
// swell with the step. The factory runs in the page (its source is put
// there), so it uses nothing from outside itself.
function movingSpectrum() {
  let seed = 12345;
  const noise = () => {
    seed = (seed * 1664525 + 1013904223) % 4294967296;
    return seed / 4294967296;
  };
  const partials = [55, 110, 220, 440, 1320, 3520, 7040];
  return (step) => {
    const out = new Array(512);
    for (let j = 0; j < 512; j++) {
      const f = 20 * Math.pow(1000, j / 511);
      let db = -58 - 8 * Math.log10(f / 20) + 6 * noise();
      for (const p of partials) {
        const octaves = Math.abs(Math.log2(f / (p * (1 + 0.01 * Math.sin(step / 9)))));
        db = Math.max(db, -8 - 6 * Math.log2(p / 55) + 4 * Math.sin(step / 5 + p) - 90 * octaves);
      }
      out[j] = db;
    }
    return out;
  };
}

// Makes window.quorvelMovingSpectrum() in the page: each call a new stream.
const installMovingSpectrum = (page) => page.evaluate('window.quorvelMovingSpectrum = ' + movingSpectrum.toString());

module.exports = { installMovingSpectrum };
