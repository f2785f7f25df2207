// The arithmetic dials and faders share: their range, the committed value of
// a gesture, the drawn ratio, the aria value and the arrow-key direction.
const DEFAULT_STEP = 0.01;

function attrNumber(el, name, fallback) {
  const text = el.getAttribute(name);
  const value = text === null || text.trim() === '' ? NaN : Number(text);
  return Number.isFinite(value) ? value : fallback;
}

app.controlRange = function (el) {
  const step = attrNumber(el, 'data-step', DEFAULT_STEP);
  return {
    min: attrNumber(el, 'data-min', 0),
    max: attrNumber(el, 'data-max', 1),
    step: step > 0 ? step : DEFAULT_STEP
  };
};

app.clampTo = function (range, value) {
  return Math.min(range.max, Math.max(range.min, value));
};

// The committed value as a number (NaN when the attribute holds none).
app.controlValue = function (el) {
  return attrNumber(el, 'data-value', NaN);
};

// Snapped to the step, rounded to 4 decimals (so 0.1 steps do not collect
// binary fractions), then clamped.
app.quantise = function (range, next) {
  const snapped = range.step * Math.round(next / range.step);
  return app.clampTo(range, Math.round(snapped * 1e4) / 1e4);
};

// The value a gesture starts from: the committed value, held to the range
// that is painted, so an engine value outside it does not swallow travel.
app.gestureBase = function (el, range) {
  const value = app.controlValue(el);
  return Number.isFinite(value) ? app.clampTo(range, value) : range.min;
};

app.linearRatio = function (range, value) {
  const span = range.max - range.min;
  return span === 0 ? 1 : (value - range.min) / span;
};

// aria-valuenow: the value to 3 decimals, without trailing zeros. Painting
// runs on every frame of an ease, so unchanged texts are not written again.
app.writeAria = function (el, value) {
  const text = String(Math.round(value * 1000) / 1000);
  if (el._aria !== text) {
    el.setAttribute('aria-valuenow', text);
    el._aria = text;
  }
};

// An attribute written only when it changes: an equal write still reaches
// mutation observers and style invalidation, and state pushes repeat values.
app.writeAttribute = function (el, name, value) {
  if (el.getAttribute(name) !== value) {
    el.setAttribute(name, value);
  }
};

// A text kept beside the element it was written into, for elements only one
// component writes: an unchanged text then costs no read of the page.
app.writeKeptText = function (el, text) {
  if (el && el._keptText !== text) {
    app.writeText(el, text);
    el._keptText = text;
  }
};

app.writeText = function (el, text) {
  const node = el.firstChild;
  if (node && node.nodeType === Node.TEXT_NODE && node === el.lastChild) {
    if (node.data !== text) {
      node.data = text;
    }
  } else {
    el.textContent = text;
  }
};

// +1 or -1 for the arrow keys a control answers, 0 for any other key.
app.arrowDirection = function (key) {
  if (key === 'ArrowUp' || key === 'ArrowRight') {
    return 1;
  }
  return key === 'ArrowDown' || key === 'ArrowLeft' ? -1 : 0;
};
