// The state sync: turns each state push into the console's switches, dials,
// faders and fields, in a fixed order. The graph's own listener has already
// run. The bridge keeps these writes from echoing back as edits.
const engine = app.engine;
const { SAT_STYLE_OPTIONS, FFT_OPTIONS, SPEED_OPTIONS, RANGE_OPTIONS } = app;
const GLOBAL_SWITCHES = ['autoGain', 'phaseInvert', 'panMode', 'bypass', 'analyzerPre', 'analyzerPost'];

// The controls are fixed markup: looked up once, not twenty times a second.
const found = new Map();
function all(selector) {
  if (!found.has(selector)) {
    found.set(selector, [...document.querySelectorAll(selector)]);
  }
  return found.get(selector);
}

// What the sync last handed each control, so that a push repeating it reads
// nothing from the page. Only the user's own turn or click moves a control
// besides the sync, and that makes the control's entry be forgotten.
const handed = new Map();
const SOLO = Symbol('solo');
const MUTED = Symbol('atten muted');
const BANKS = Symbol('banks');

function hand(key, value, write) {
  if (!handed.has(key) || !Object.is(handed.get(key), value)) {
    handed.set(key, value);
    write();
  }
}

function syncDials(selector, value) {
  for (const dial of all(selector)) {
    hand(dial, value, () => engine.setEncoder(dial, value));
  }
}

function syncFader(fader, value) {
  hand(fader, value, () => engine.setFader(fader, value));
}

function syncToggle(name, on) {
  hand(name, on, () => engine.setToggle(name, on));
}

function forget(event) {
  const control = event.target instanceof Element ? event.target.closest('[data-enc], [data-fader]') : null;
  if (control) {
    handed.delete(control);
  }
}
document.addEventListener('enc:change', forget, true);
document.addEventListener('fader:change', forget, true);
// A bank button lights its bank at once.
document.addEventListener('click', (event) => {
  const target = event.target instanceof Element ? event.target : null;
  const toggle = target && target.closest('[data-toggle]');
  if (toggle) {
    handed.delete(toggle.getAttribute('data-param'));
  }
  if (target && target.closest('[data-ab]')) {
    handed.delete(BANKS);
  }
}, true);

function setField(label, text) {
  if (app.setField) {
    app.setField(label, text);
  }
}

function entryOr(list, index, fallback) {
  const entry = list[index];
  return entry === undefined ? fallback : entry;
}

app.syncReadouts = function () {
  const band = app.bandRecord(app.selectedIndex());
  if (!band) {
    return;
  }
  syncDials('.registers [data-enc][data-unit="Hz"]', band.freq);
  syncDials('.registers [data-enc][data-unit="dB"]', band.gain);
  syncDials('.registers [data-enc][data-unit="Q"]', band.q);
  setField('TYPE', band.type);
  setField('ROUTE', band.placement);
  setField('SLOPE', band.slope);
  setField('SAT.STYLE', entryOr(SAT_STYLE_OPTIONS, band.satStyle, 'Tape'));
};

function syncFromEngine() {
  const selected = engine.selected;
  const moved = Number.isFinite(selected) && selected !== app.selectedIndex();
  if (moved) {
    app.adoptSelection(selected);
  }
  app.renderSlots();
  if (moved) {
    app.announceSelection();
  }
  const band = app.bandRecord(app.selectedIndex());
  if (!band) {
    return;
  }
  const globals = engine.globals || {};
  for (const name of GLOBAL_SWITCHES) {
    syncToggle(name, globals[name]);
  }
  syncToggle('bandEnabled', band.enabled);
  syncToggle('bandAnalog', band.analog);
  syncToggle('bandSat', band.sat);
  if (app.paintSolo) {
    // The button shows the solo for the selected band: a selection made on
    // the page repaints it too, so the pair is what it was painted from.
    const solo = Number.isFinite(engine.soloBand) ? engine.soloBand : -1;
    hand(SOLO, solo + '@' + app.selectedIndex(), () => app.paintSolo(solo));
  }
  const atten = all('[data-atten-field]')[0];
  if (Number.isFinite(band.analogAtten)) {
    syncDials('[data-atten-field] [data-enc]', band.analogAtten);
  }
  if (atten) {
    hand(MUTED, !band.analog, () => atten.classList.toggle('is-muted', !band.analog));
  }
  if (app.markBank && Number.isFinite(engine.abSlot)) {
    hand(BANKS, engine.abSlot, () => app.markBank(engine.abSlot));
  }
  syncDials('[data-enc-focus="freq"]', band.freq);
  syncDials('[data-enc-focus="gain"]', band.gain);
  syncDials('[data-enc-focus="q"]', band.q);
  syncDials('[data-enc-focus="output"]', globals.outputGain);
  syncDials('.master [data-enc]', globals.outputGain);
  syncFader(all('.master [data-fader]')[0], globals.outputPan);
  const faders = all('.saturator [data-fader]');
  syncFader(faders[0], band.satDrive);
  syncFader(faders[1], band.satMix);
  if (Number.isFinite(engine.analyzerRes)) {
    setField('FFT', entryOr(FFT_OPTIONS, engine.analyzerRes, '4096'));
  }
  if (Number.isFinite(engine.analyzerSpeed)) {
    setField('SPEED', entryOr(SPEED_OPTIONS, engine.analyzerSpeed, '2'));
  }
  if (Number.isFinite(engine.displayRange)) {
    setField('RANGE', entryOr(RANGE_OPTIONS, engine.displayRange, '12 dB'));
  }
  app.syncReadouts();
}

document.addEventListener('engine:state', () => {
  try {
    syncFromEngine();
  } catch (error) {
    console.error('quorvel state:', error);
  }
});
