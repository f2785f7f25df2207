// The state sync: moves the controls to the engine's values. The bridge keeps
// these writes from echoing back as edits.
const engine = app.engine;

function syncDials(selector, value) {
  for (const dial of document.querySelectorAll(selector)) {
    engine.setEncoder(dial, value);
  }
}

function syncFromEngine() {
  const globals = engine.globals;
  for (const name of ['bypass', 'autoGain', 'phaseInvert', 'panMode', 'analyzerPre', 'analyzerPost']) {
    engine.setToggle(name, globals[name]);
  }
  syncDials('.master [data-enc], [data-enc-focus="output"]', globals.outputGain);
  engine.setFader(document.querySelector('.master [data-fader]'), globals.outputPan);

  const band = engine.bands[engine.selected];
  if (!band) {
    return;
  }
  engine.setToggle('bandEnabled', band.enabled);
  engine.setToggle('bandAnalog', band.analog);
  engine.setToggle('bandSat', band.sat);
  syncDials('.registers [data-unit="Hz"], [data-enc-focus="freq"]', band.freq);
  syncDials('.registers [data-unit="dB"], [data-enc-focus="gain"]', band.gain);
  syncDials('.registers [data-unit="Q"], [data-enc-focus="q"]', band.q);
  syncDials('[data-atten-field] [data-enc]', band.analogAtten);
  const faders = document.querySelectorAll('.saturator [data-fader]');
  engine.setFader(faders[0], band.satDrive);
  engine.setFader(faders[1], band.satMix);
}

document.addEventListener('engine:state', syncFromEngine);
