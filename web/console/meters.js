// The input and output level meters, moved by every telemetry message.
const engine = app.engine;
const meters = [
  { key: 'inPeakDb', value: document.querySelector('[data-meter-in]') },
  { key: 'outPeakDb', value: document.querySelector('[data-meter-out]') }
];

// -60 dB is an empty bar and +12 dB a full one.
function fillShare(db) {
  return Math.min(100, Math.max(0, ((db + 60) / 72) * 100));
}

document.addEventListener('engine:telemetry', () => {
  for (const meter of meters) {
    const db = engine[meter.key];
    if (!meter.value || typeof db !== 'number' || !Number.isFinite(db)) {
      continue;
    }
    meter.value.textContent = db.toFixed(1) + ' dB';
    meter.value.closest('.meter').style.setProperty('--v', fillShare(db).toFixed(1) + '%');
  }
});
