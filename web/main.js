'use strict';

// The console script: palette, fit to the window, the switches' lamps and
// the controls' sync from the engine's state.
// Engine data comes only through window.quorvel (bridge.js); in a plain
// browser a stub with empty lists stands in, so the page renders and sends
// nothing.
(function () {
  const DESIGN_W = 1200;
  const DESIGN_H = 940;
  const MAX_SCALE = 1.35;
  const THEME_KEY = 'quorvel-theme';
  const THEMES = ['light', 'dark'];

  const engine = window.quorvel || {
    bands: [],
    curve: [],
    spectrumPre: [],
    spectrumPost: [],
    globals: {},
    selected: 0,
    soloBand: -1,
    setEncoder() {},
    setFader() {},
    setToggle() {}
  };

  const root = document.documentElement;
  const consoleBox = document.querySelector('.console');
  const themeButton = document.querySelector('[data-theme-toggle]');

  function storedTheme() {
    try {
      return window.localStorage.getItem(THEME_KEY);
    } catch (error) {
      return null;
    }
  }

  function initialTheme() {
    const asked = new URLSearchParams(window.location.search).get('theme');
    if (THEMES.includes(asked)) {
      return asked;
    }
    const stored = storedTheme();
    return THEMES.includes(stored) ? stored : 'dark';
  }

  function applyTheme(name) {
    if (name === 'light') {
      root.setAttribute('data-theme', 'light');
    } else {
      root.removeAttribute('data-theme');
    }
    if (themeButton) {
      themeButton.textContent = name === 'light' ? 'DARK' : 'LIGHT';
    }
  }

  function toggleTheme() {
    const next = root.getAttribute('data-theme') === 'light' ? 'dark' : 'light';
    applyTheme(next);
    try {
      window.localStorage.setItem(THEME_KEY, next);
    } catch (error) {
      // Blocked storage only costs the palette's persistence.
    }
  }

  let lastFit = { scale: 0, focus: false, width: 0, height: 0, left: 0, top: 0 };

  function fitToWindow() {
    const w = window.innerWidth;
    const h = window.innerHeight;
    if (!consoleBox || w === 0 || h === 0) {
      return;
    }
    const focus = consoleBox.classList.contains('is-focus');
    const scale = focus ? Math.min(w / DESIGN_W, MAX_SCALE)
                        : Math.min(w / DESIGN_W, h / DESIGN_H, MAX_SCALE);
    const width = focus ? Math.floor(w / scale) : DESIGN_W;
    const height = focus ? Math.floor(h / scale) : DESIGN_H;
    const left = Math.round(Math.max(0, (w - width * scale) / 2));
    const top = Math.round(Math.max(0, (h - height * scale) / 2));
    // The offsets count too: a window that widens at scale 1 keeps the
    // scale and the box but must centre the console anew.
    if (Math.abs(scale - lastFit.scale) < 0.001 && focus === lastFit.focus
        && Math.abs(width - lastFit.width) < 1 && Math.abs(height - lastFit.height) < 1
        && left === lastFit.left && top === lastFit.top) {
      return;
    }
    lastFit = { scale, focus, width, height, left, top };
    const style = consoleBox.style;
    style.position = 'absolute';
    style.transformOrigin = '0 0';
    style.transform = 'scale(' + scale + ')';
    style.width = width + 'px';
    style.height = height + 'px';
    style.left = left + 'px';
    style.top = top + 'px';
  }

  function bindSwitches() {
    for (const button of document.querySelectorAll('[data-toggle]')) {
      button.setAttribute('aria-pressed', button.classList.contains('is-on') ? 'true' : 'false');
      button.addEventListener('click', () => {
        const on = !button.classList.contains('is-on');
        button.classList.toggle('is-on', on);
        button.setAttribute('aria-pressed', on ? 'true' : 'false');
      });
    }
  }

  function syncDials(selector, value) {
    for (const dial of document.querySelectorAll(selector)) {
      engine.setEncoder(dial, value);
    }
  }

  function syncFader(selector, value) {
    engine.setFader(document.querySelector(selector), value);
  }

  // Moves the controls to the engine's values; the bridge keeps these writes
  // from echoing back as edits.
  function syncFromEngine() {
    const globals = engine.globals;
    for (const name of ['bypass', 'autoGain', 'phaseInvert', 'panMode', 'analyzerPre', 'analyzerPost']) {
      engine.setToggle(name, globals[name]);
    }
    syncDials('.master [data-enc], [data-enc-focus="output"]', globals.outputGain);
    syncFader('.master [data-fader]', globals.outputPan);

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

  applyTheme(initialTheme());
  if (themeButton) {
    themeButton.addEventListener('click', toggleTheme);
  }
  bindSwitches();
  document.addEventListener('engine:state', syncFromEngine);

  fitToWindow();
  window.addEventListener('resize', fitToWindow);
  window.addEventListener('orientationchange', fitToWindow);
  window.addEventListener('quorvel:relayout', fitToWindow);
  // The embedded view can report a stale width on the first frame.
  requestAnimationFrame(() => requestAnimationFrame(fitToWindow));
})();
