'use strict';

// Runs in the console page (Chromium through dials.js, WebKitGTK through the
// end-to-end program): script time of one dial drag step, from the pointer
// move to the repaint in the next animation frame, and of one full state sync
// with 24 bands, in which every control moves ("stateSync") or one ("syncOne"). Results land in window.quorvelDialMeasure as milliseconds.
window.quorvelMeasureDials = function (options) {
  const steps = (options && options.steps) || 200;
  const syncs = (options && options.syncs) || 200;
  const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));

  function summary(times) {
    const sorted = [...times].sort((a, b) => a - b);
    const mean = times.reduce((sum, t) => sum + t, 0) / times.length;
    return { n: times.length, mean, median: sorted[Math.floor(sorted.length / 2)],
      p95: sorted[Math.floor(sorted.length * 0.95)], max: sorted[sorted.length - 1] };
  }

  function pointer(type, x, y) {
    return new PointerEvent(type, { pointerId: 1, isPrimary: true, pointerType: 'mouse', clientX: x, clientY: y,
      bubbles: true, cancelable: true, buttons: type === 'pointerup' ? 0 : 1 });
  }

  // Each step grabs the dial (which stops any ease), then measures the move's
  // handler and the animation frame that repaints it: a frame callback
  // registered before the move runs before the dial's, one after it after.
  async function dragSteps(enc) {
    const rect = enc.getBoundingClientRect();
    const x = rect.left + rect.width / 2;
    const y = rect.top + rect.height / 2;
    const times = [];
    for (let i = 0; i < steps; i++) {
      enc.dispatchEvent(pointer('pointerdown', x, y));
      await frame();
      let before = 0;
      let after = 0;
      requestAnimationFrame(() => {
        before = performance.now();
      });
      const start = performance.now();
      enc.dispatchEvent(pointer('pointermove', x, y - (i % 2 === 0 ? 3 : -3)));
      const handler = performance.now() - start;
      await new Promise((resolve) => requestAnimationFrame(() => {
        after = performance.now();
        resolve();
      }));
      times.push(handler + (after - before));
      enc.dispatchEvent(pointer('pointerup', x, y));
    }
    return summary(times);
  }

  function band(index, variant) {
    return { index, type: variant ? 'Low Shelf' : 'Bell', typeId: variant ? 1 : 0, freq: 100 + index * 37 + variant * 11,
      gain: -6 + index * 0.5 + variant, q: 0.7 + index * 0.05 + variant * 0.1, slope: '12', placement: 'Stereo',
      enabled: index % 3 !== 0, analog: variant === 1, analogAtten: variant * 3, sat: index % 2 === variant,
      satDrive: 2 + variant, satMix: 40 + variant * 10, satStyle: variant };
  }

  function state(variant) {
    const curve = [];
    for (let j = 0; j < 160; j++) {
      curve.push(Math.sin(j / 9 + variant) * 6);
    }
    return JSON.stringify({ bands: Array.from({ length: 24 }, (_, i) => band(i, variant)), curve,
      bypass: false, autoGain: variant === 1, phaseInvert: false, panMode: false, analyzerPre: true,
      analyzerPost: variant === 1, selectedBand: 0, bandCount: 24, soloBand: -1, displayRange: 1, analyzerRes: 2,
      analyzerSpeed: 1, abSlot: 0, outputGain: -1 + variant, outputPan: variant * 0.25 });
  }

  // The way the editor delivers it: a JSON text to the backend's listeners.
  function deliver(text) {
    const backend = window.__JUCE__.backend;
    if (typeof backend.emitByBackend === 'function') {
      backend.emitByBackend('state', text);
    } else {
      window.__mock.inject('state', text);
    }
  }

  // Every control moves in the "all" pair; only the selected band's gain in
  // the "one" pair, as with automation of one parameter.
  async function stateSyncs(which) {
    const one = state(0).replace('"gain":-6,', '"gain":-5.5,');
    const texts = which === 'all' ? [state(0), state(1)] : [state(0), one];
    const times = [];
    for (let i = 0; i < syncs; i++) {
      await frame();
      const start = performance.now();
      deliver(texts[i % 2]);
      times.push(performance.now() - start);
    }
    return summary(times);
  }

  window.quorvelDialMeasure = null;
  (async () => {
    const result = { dragStep: await dragSteps(document.querySelector('.registers [data-unit="dB"]')) };
    result.stateSync = await stateSyncs('all');
    result.syncOne = await stateSyncs('one');
    window.quorvelDialMeasure = result;
  })().catch((error) => {
    window.quorvelDialMeasure = { error: String(error) };
  });
};
