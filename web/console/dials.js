// Dials: ticks, painting, easing, drags, wheel and keys. Frequency and Q
// dials travel logarithmically (position p = ln(v / min) / ln(max / min)),
// every other dial linearly.
const SVG_NS = 'http://www.w3.org/2000/svg';
const TICKS = 41;
const ENC_TAU = 45;
const MAX_FRAME_MS = 64;
const DRAG_PX = 320;
const SHIFT_DRAG = 0.15;
const LOG_UNITS = ['Hz', 'Q'];

function sweepOf(enc) {
  const sweep = Number(enc.getAttribute('data-sweep'));
  return enc.hasAttribute('data-sweep') && Number.isFinite(sweep) ? sweep : 270;
}

// Travel position 0..1 of a value already held to the range.
function positionOf(enc, range, value) {
  if (!enc._log) {
    return app.linearRatio(range, value);
  }
  const span = Math.log(range.max / range.min);
  return span > 0 ? Math.log(value / range.min) / span : 1;
}

function valueAt(range, p) {
  return range.min * Math.pow(range.max / range.min, p);
}

function buildTicks(enc) {
  const group = enc.querySelector('.enc__ticks');
  if (!group) {
    return [];
  }
  if (group.children.length === 0) {
    const sweep = sweepOf(enc);
    for (let i = 0; i < TICKS; i++) {
      const major = i % 5 === 0;
      const angle = ((-sweep / 2 + (sweep * i) / (TICKS - 1) - 90) * Math.PI) / 180;
      const inner = major ? 34 : 37.5;
      const tick = document.createElementNS(SVG_NS, 'line');
      tick.setAttribute('class', major ? 'enc__tick enc__tick--major' : 'enc__tick');
      tick.setAttribute('x1', String(50 + inner * Math.cos(angle)));
      tick.setAttribute('y1', String(50 + inner * Math.sin(angle)));
      tick.setAttribute('x2', String(50 + 43 * Math.cos(angle)));
      tick.setAttribute('y2', String(50 + 43 * Math.sin(angle)));
      group.appendChild(tick);
    }
  }
  return Array.from(group.children);
}


// The value a dial draws: held to its range, the low end when not a number.
function drawnValue(enc, raw) {
  return Number.isFinite(raw) ? app.clampTo(enc._range, raw) : enc._range.min;
}

// Draws `at` (the eased value) when given, else the committed value.
function paintEncoder(enc, at) {
  const range = enc._range;
  const raw = at === undefined ? app.controlValue(enc) : at;
  const v = drawnValue(enc, raw);
  enc._stale = false;
  const ratio = positionOf(enc, range, v);
  const sweep = enc._sweep;
  const turn = 'rotate(' + (-sweep / 2 + sweep * ratio) + ' 50 50)';
  if (enc._pointer && enc._turn !== turn) {
    enc._pointer.setAttribute('transform', turn);
    enc._turn = turn;
  }
  // Only the ticks between the old and the new count change.
  const lit = Math.round(ratio * (TICKS - 1));
  if (lit !== enc._lit) {
    const from = enc._lit === undefined ? 0 : Math.min(lit, enc._lit);
    const to = enc._lit === undefined ? TICKS - 1 : Math.max(lit, enc._lit);
    for (let i = Math.max(from, 0); i <= to && i < enc._ticks.length; i++) {
      enc._ticks[i].classList.toggle('enc__tick--lit', i > 0 && i <= lit);
    }
    enc._lit = lit;
  }
  const text = app.format(enc._unit, v);
  if (enc._atten) {
    text.value = !Number.isFinite(raw) || v <= 0.05 ? '--' : v.toFixed(1);
  }
  app.writeKeptText(enc._valueText, text.value);
  if (text.unit !== '') {
    app.writeKeptText(enc._unitText, text.unit);
  }
  app.writeAria(enc, v);
}

function stopEasing(enc) {
  if (enc._raf) {
    cancelAnimationFrame(enc._raf);
    enc._raf = 0;
  }
}

// The drawing trails the committed value by ENC_TAU so that coarse pointer
// steps do not read as stutter.
function easeEncoder(enc) {
  if (enc._raf) {
    return;
  }
  if (!Number.isFinite(enc._shown)) {
    enc._shown = app.controlValue(enc);
  }
  const range = enc._range;
  const epsilon = Math.max(1e-4, (range.max - range.min) * 5e-5);
  let last = performance.now();
  const frame = (now) => {
    const dt = Math.min(MAX_FRAME_MS, Math.max(0, now - last));
    last = now;
    const target = app.controlValue(enc);
    enc._shown += (target - enc._shown) * (1 - Math.exp(-dt / ENC_TAU));
    if (!(Math.abs(target - enc._shown) > epsilon)) {
      enc._shown = target;
      enc._raf = 0;
      paintEncoder(enc);
      return;
    }
    paintEncoder(enc, enc._shown);
    enc._raf = requestAnimationFrame(frame);
  };
  enc._raf = requestAnimationFrame(frame);
}

function setEncoder(enc, next, notify) {
  const value = app.quantise(enc._range, next);
  enc.setAttribute('data-value', String(value));
  enc._sent = value;
  if (notify) {
    easeEncoder(enc);
    enc.dispatchEvent(new CustomEvent('enc:change', { bubbles: true }));
  } else {
    enc._shown = value;
    paintEncoder(enc);
  }
}

// The focus bank is hidden outside focus mode (transparent, aria-hidden),
// and its four dials follow every push: while it is hidden they keep their
// value and aria value, and are drawn when it shows.
const focusBank = document.querySelector('[data-focus-bank]');
const bankHidden = () => focusBank !== null && focusBank.getAttribute('aria-hidden') === 'true';

// An engine value: the host echoing the user's own last value leaves the
// ease running; anything else (undo, automation, a preset) lands at once.
app.snapEncoder = function (enc) {
  const value = app.controlValue(enc);
  if (enc._raf && value === enc._sent) {
    return;
  }
  stopEasing(enc);
  enc._shown = value;
  if (enc._inBank && bankHidden()) {
    app.writeAria(enc, drawnValue(enc, value));
    enc._stale = true;
    return;
  }
  paintEncoder(enc, value);
};

if (focusBank && window.MutationObserver) {
  new MutationObserver(() => {
    if (bankHidden()) {
      return;
    }
    for (const enc of focusBank.querySelectorAll('[data-enc]')) {
      if (enc._stale) {
        paintEncoder(enc);
      }
    }
  }).observe(focusBank, { attributes: true, attributeFilter: ['aria-hidden'] });
}

// One wheel notch or key: linear dials move by `linear`; logarithmic ones by
// `logStep` of travel, and by at least one step so that no gesture stalls.
function nudge(enc, direction, linear, logStep) {
  const range = enc._range;
  const base = app.gestureBase(enc, range);
  if (!enc._log) {
    setEncoder(enc, base + direction * linear, true);
    return;
  }
  let next = app.quantise(range, valueAt(range, positionOf(enc, range, base) + direction * logStep));
  if (next === app.controlValue(enc)) {
    next = base + direction * range.step;
  }
  setEncoder(enc, next, true);
}

function bindGestures(enc) {
  const drag = { active: false, y: 0, value: 0, position: 0 };

  enc.addEventListener('pointerdown', (event) => {
    const range = enc._range;
    drag.active = true;
    drag.y = event.clientY;
    drag.value = app.gestureBase(enc, range);
    drag.position = positionOf(enc, range, drag.value);
    stopEasing(enc);
    try {
      enc.setPointerCapture(event.pointerId);
    } catch (error) {
      // A pointer that is already gone still drags until its up event.
    }
    enc.focus({ preventScroll: true });
    event.preventDefault();
  });

  enc.addEventListener('pointermove', (event) => {
    if (!drag.active) {
      return;
    }
    const range = enc._range;
    const travel = ((drag.y - event.clientY) / DRAG_PX) * (event.shiftKey ? SHIFT_DRAG : 1);
    const next = enc._log ? valueAt(range, drag.position + travel) : drag.value + travel * (range.max - range.min);
    setEncoder(enc, next, true);
  });

  const end = (event) => {
    drag.active = false;
    try {
      enc.releasePointerCapture(event.pointerId);
    } catch (error) {
      // The capture is already gone.
    }
  };
  enc.addEventListener('pointerup', end);
  enc.addEventListener('pointercancel', end);

  enc.addEventListener('wheel', (event) => {
    event.preventDefault();
    // Shift turns a wheel sideways in most browsers: its delta moves to x.
    const delta = event.deltaY !== 0 ? event.deltaY : event.deltaX;
    const direction = delta < 0 ? 1 : -1;
    const range = enc._range;
    const fine = event.shiftKey;
    nudge(enc, direction, (range.max - range.min) / (fine ? 400 : 80), fine ? 1 / 400 : 1 / 80);
  }, { passive: false });

  enc.addEventListener('keydown', (event) => {
    const direction = app.arrowDirection(event.key);
    if (direction === 0) {
      return;
    }
    event.preventDefault();
    const fine = event.shiftKey;
    nudge(enc, direction, enc._range.step * (fine ? 1 : 10), fine ? 1 / 4000 : 1 / 400);
  });
}

app.initEncoder = function (enc) {
  if (enc._range) {
    return;
  }
  enc._range = app.controlRange(enc);
  enc._sweep = sweepOf(enc);
  enc._unit = enc.getAttribute('data-unit');
  enc._log = LOG_UNITS.includes(enc._unit);
  enc._atten = Boolean(enc.closest('[data-atten-field]'));
  enc._inBank = focusBank !== null && focusBank.contains(enc);
  enc._ticks = buildTicks(enc);
  enc._pointer = enc.querySelector('.enc__pointer');
  enc._valueText = enc.querySelector('.enc__value');
  enc._unitText = enc.querySelector('.enc__unit');
  enc._raf = 0;
  const value = app.controlValue(enc);
  enc._shown = value;
  enc._sent = value;
  paintEncoder(enc);
  enc.addEventListener('enc:sync', () => app.snapEncoder(enc));
  bindGestures(enc);
};
