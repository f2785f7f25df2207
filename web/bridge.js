'use strict';

// The engine bridge: the page's only channel to the processor. It keeps the
// last "state" and "telemetry" in window.quorvel, announces them as document
// events, and turns the console's control events into "param" messages.
(function () {
  const juce = window.__JUCE__;
  if (!juce || !juce.backend) {
    return;
  }
  const backend = juce.backend;

  const NO_ECHO = 1e-9;
  const BAND_TOGGLES = { bandEnabled: 'enabled', bandAnalog: 'analog', bandSat: 'sat' };
  const FOCUS_SUFFIXES = { freq: 'freq', gain: 'gain', q: 'q' };
  const UNIT_SUFFIXES = { Hz: 'freq', dB: 'gain', Q: 'q' };
  const GLOBAL_SWITCHES = ['bypass', 'autoGain', 'phaseInvert', 'panMode', 'analyzerPre', 'analyzerPost'];

  const engine = {
    bands: [],
    curve: [],
    spectrumPre: [],
    spectrumPost: [],
    globals: {},
    selected: 0,
    soloBand: -1
  };
  window.quorvel = engine;

  // Set only while the bridge itself moves a control, so that the control's
  // own change event is not sent back to the engine.
  let syncing = false;

  const has = (object, key) => Object.prototype.hasOwnProperty.call(object, key);
  const arrayOr = (value) => (Array.isArray(value) ? value : []);
  const numberOr = (value, fallback) => (typeof value === 'number' ? value : fallback);

  function readPayload(payload) {
    return typeof payload === 'string' ? JSON.parse(payload) : payload;
  }

  function storeState(state) {
    engine.bands = arrayOr(state.bands);
    engine.curve = arrayOr(state.curve);
    const globals = {};
    for (const key of GLOBAL_SWITCHES) {
      globals[key] = Boolean(state[key]);
    }
    globals.outputGain = numberOr(state.outputGain, 0);
    globals.outputPan = numberOr(state.outputPan, 0);
    engine.globals = globals;
    const selected = Number(state.selectedBand);
    engine.selected = Number.isNaN(selected) ? 0 : selected;
    engine.soloBand = Number.isFinite(state.soloBand) ? state.soloBand : -1;
    engine.displayRange = Number(state.displayRange);
    engine.analyzerRes = Number(state.analyzerRes);
    engine.analyzerSpeed = Number(state.analyzerSpeed);
    engine.abSlot = Number(state.abSlot);
  }

  function storeTelemetry(telemetry) {
    engine.spectrumPre = arrayOr(telemetry.pre);
    engine.spectrumPost = arrayOr(telemetry.post);
    engine.inPeakDb = Number(telemetry.inPeakDb);
    engine.outPeakDb = Number(telemetry.outPeakDb);
  }

  function receiver(store, prefix, eventName) {
    return function (payload) {
      if (!payload) {
        return;
      }
      try {
        const data = readPayload(payload);
        if (!data) {
          return;
        }
        store(data);
      } catch (error) {
        console.error(prefix, error);
        return;
      }
      document.dispatchEvent(new CustomEvent(eventName, { detail: engine }));
    };
  }

  backend.addEventListener('state', receiver(storeState, 'quorvel state:', 'engine:state'));
  backend.addEventListener('telemetry', receiver(storeTelemetry, 'quorvel telemetry:', 'engine:telemetry'));

  function bandParam(suffix) {
    const band = Number.isFinite(engine.selected) ? engine.selected : 0;
    return 'b' + band + '_' + suffix;
  }

  // data-value as a number; an absent or blank attribute is not one.
  function controlValue(control) {
    const text = control.getAttribute('data-value');
    return text === null || text.trim() === '' ? NaN : Number(text);
  }

  function sendParam(id, value) {
    backend.emitEvent('param', { id: id, value: value });
  }

  function closestFrom(event, selector) {
    return event.target instanceof Element ? event.target.closest(selector) : null;
  }

  function dialParam(dial) {
    if (dial.hasAttribute('data-enc-focus')) {
      const focus = dial.getAttribute('data-enc-focus');
      if (focus === 'output') {
        return 'outputGain';
      }
      return has(FOCUS_SUFFIXES, focus) ? bandParam(FOCUS_SUFFIXES[focus]) : null;
    }
    if (dial.closest('[data-atten-field]')) {
      return bandParam('anatten');
    }
    if (dial.closest('.master')) {
      return 'outputGain';
    }
    if (!dial.closest('.registers')) {
      return null;
    }
    const unit = dial.getAttribute('data-unit');
    return unit !== null && has(UNIT_SUFFIXES, unit) ? bandParam(UNIT_SUFFIXES[unit]) : null;
  }

  function faderParam(fader) {
    const saturator = fader.closest('.saturator');
    if (saturator) {
      const position = Array.prototype.indexOf.call(saturator.querySelectorAll('[data-fader]'), fader);
      if (position === 0) {
        return bandParam('satdrive');
      }
      if (position === 1) {
        return bandParam('satmix');
      }
    }
    return fader.closest('.master') ? 'outputPan' : null;
  }

  function forwardControl(selector, paramFor) {
    return function (event) {
      if (syncing) {
        return;
      }
      const control = closestFrom(event, selector);
      if (!control) {
        return;
      }
      const value = controlValue(control);
      if (!Number.isFinite(value)) {
        return;
      }
      const id = paramFor(control);
      if (id !== null) {
        sendParam(id, value);
      }
    };
  }

  document.addEventListener('enc:change', forwardControl('[data-enc]', dialParam), true);
  document.addEventListener('fader:change', forwardControl('[data-fader]', faderParam), true);

  // Bubble phase: the console's own handlers on the buttons have already
  // switched the lamp or the palette when these run.
  document.addEventListener('click', function (event) {
    const toggle = closestFrom(event, '[data-toggle][data-param]');
    if (toggle) {
      const name = toggle.getAttribute('data-param');
      const id = has(BAND_TOGGLES, name) ? bandParam(BAND_TOGGLES[name]) : name;
      sendParam(id, toggle.classList.contains('is-on') ? 1 : 0);
    }
    if (closestFrom(event, '[data-theme-toggle]')) {
      const light = document.documentElement.getAttribute('data-theme') === 'light';
      backend.emitEvent('theme', { name: light ? 'light' : 'dark' });
    }
  });

  function syncControl(control, value, eventName) {
    if (!(control instanceof Element) || !Number.isFinite(value)) {
      return;
    }
    if (Math.abs(value - controlValue(control)) < NO_ECHO) {
      return;
    }
    syncing = true;
    control.setAttribute('data-value', String(value));
    control.dispatchEvent(new CustomEvent(eventName, { bubbles: true }));
    syncing = false;
  }

  engine.setEncoder = function (dial, value) {
    syncControl(dial, value, 'enc:sync');
  };

  engine.setFader = function (fader, value) {
    syncControl(fader, value, 'fader:sync');
  };

  // The switches are fixed markup: looked up once, on the first call (the
  // markup is in place by then), not nine times in every state push.
  let toggles = null;
  function toggleNamed(name) {
    if (!toggles) {
      toggles = new Map();
      for (const element of document.querySelectorAll('[data-toggle]')) {
        const param = element.getAttribute('data-param');
        if (!toggles.has(param)) {
          toggles.set(param, element);
        }
      }
    }
    return toggles.get(name);
  }

  engine.setToggle = function (name, on) {
    const toggle = toggleNamed(name);
    const lit = Boolean(on);
    if (!toggle || toggle.classList.contains('is-on') === lit) {
      return;
    }
    toggle.classList.toggle('is-on', lit);
    toggle.setAttribute('aria-pressed', lit ? 'true' : 'false');
  };

  backend.emitEvent('uiReady', {});
})();
