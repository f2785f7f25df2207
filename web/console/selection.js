// The console's one record of the selected band, and which bands count as in
// use. The bridge addresses band parameters through engine.selected, which is
// kept equal to the selection at every change.
const engine = app.engine;
const BAND_COUNT = 24;
const DEFAULT_TYPE = 'Bell';
const DEFAULT_FREQ = 1000;
const DEFAULT_GAIN = 0;
const DEFAULT_Q = 1;
const DEFAULT_SLOPE = '12';
const DEFAULT_PLACEMENT = 'Stereo';

let selectedBand = 0;

// The records the console works with: the engine's, at most as many as the
// processor has bands, objects only.
app.bandList = function () {
  const source = Array.isArray(engine.bands) ? engine.bands : [];
  const list = [];
  for (let i = 0; i < source.length && list.length < BAND_COUNT; i += 1) {
    const band = source[i];
    if (band !== null && typeof band === 'object') {
      list.push(band);
    }
  }
  return list;
};

// A record's own index when it carries a valid one, else its place in the
// engine's list.
app.bandIndex = function (band) {
  const index = band.index;
  if (Number.isInteger(index) && index >= 0 && index < BAND_COUNT) {
    return index;
  }
  return Array.isArray(engine.bands) ? engine.bands.indexOf(band) : -1;
};

app.bandRecord = function (index) {
  return app.bandList().find((band) => app.bandIndex(band) === index);
};

app.selectedIndex = function () {
  return selectedBand;
};

const differs = (value, reference, tolerance) => Math.abs(value - reference) > tolerance;
const textDiffers = (value, reference) => typeof value === 'string' && value !== reference;

// Only settings the push carries can put a band in use: a missing field
// compares as false.
app.bandInUse = function (band) {
  if (!band || typeof band !== 'object') {
    return false;
  }
  return band.enabled === true
    || textDiffers(band.type, DEFAULT_TYPE)
    || differs(band.freq, DEFAULT_FREQ, 0.005)
    || differs(band.gain, DEFAULT_GAIN, 0.005)
    || differs(band.q, DEFAULT_Q, 0.0005)
    || textDiffers(band.slope, DEFAULT_SLOPE)
    || textDiffers(band.placement, DEFAULT_PLACEMENT)
    || band.analog === true || band.analogAtten > 0
    || band.sat === true || band.satDrive > 0 || band.satMix > 0 || band.satStyle > 0;
};

app.occupiedBands = function () {
  return app.bandList().filter(app.bandInUse).sort((a, b) => app.bandIndex(a) - app.bandIndex(b));
};

app.adoptSelection = function (index) {
  const count = app.bandList().length;
  let next = 0;
  if (count > 0) {
    const wanted = Math.round(Number(index));
    next = Number.isNaN(wanted) ? 0 : Math.min(Math.max(wanted, 0), count - 1);
  }
  selectedBand = next;
  engine.selected = next;
  if (app.paintSolo) {
    app.paintSolo(engine.soloBand);
  }
  if (app.showSlotOf) {
    app.showSlotOf(next);
  }
};

app.announceSelection = function () {
  document.dispatchEvent(new CustomEvent('quorvel:selection', { detail: { index: selectedBand } }));
};

// Recorded before the processor is told, so an edit right after the click
// already addresses the new band.
app.selectBand = function (index) {
  if (app.bandList().length === 0) {
    return;
  }
  app.adoptSelection(index);
  if (app.renderSlots) {
    app.renderSlots();
  }
  if (app.syncReadouts) {
    app.syncReadouts();
  }
  app.announceSelection();
  app.send('selectBand', { index: selectedBand });
};
