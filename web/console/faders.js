// Faders: painting, presses and drags that jump to the pointer, and keys.
function readoutOf(fader) {
  const holder = fader.closest('.sat-cell, .pan');
  return holder ? holder.querySelector('[data-readout]') : null;
}

function paintFader(fader) {
  const range = fader._range;
  const raw = app.controlValue(fader);
  const v = Number.isFinite(raw) ? app.clampTo(range, raw) : range.min;
  const fill = app.linearRatio(range, v) * 100 + '%';
  if (fader._fill !== fill) {
    fader.style.setProperty('--fill', fill);
    fader._fill = fill;
  }
  app.writeAria(fader, v);
  const text = app.format(fader._unit, v);
  const readout = text.unit === '' ? text.value : text.value + ' ' + text.unit;
  app.writeKeptText(fader._readout, readout);
}

function setFader(fader, next, notify) {
  fader.setAttribute('data-value', String(app.quantise(fader._range, next)));
  paintFader(fader);
  if (notify) {
    fader.dispatchEvent(new CustomEvent('fader:change', { bubbles: true }));
  }
}

function setFromPointer(fader, event) {
  const rect = fader.getBoundingClientRect();
  const ratio = rect.width > 0 ? Math.min(1, Math.max(0, (event.clientX - rect.left) / rect.width)) : 0;
  const range = fader._range;
  setFader(fader, range.min + ratio * (range.max - range.min), true);
}

function bindFaderGestures(fader) {
  let held = false;
  fader.addEventListener('pointerdown', (event) => {
    held = true;
    try {
      fader.setPointerCapture(event.pointerId);
    } catch (error) {
      // A pointer that is already gone still sets the value once.
    }
    fader.focus({ preventScroll: true });
    setFromPointer(fader, event);
    event.preventDefault();
  });
  fader.addEventListener('pointermove', (event) => {
    if (held) {
      setFromPointer(fader, event);
    }
  });
  const end = (event) => {
    held = false;
    try {
      fader.releasePointerCapture(event.pointerId);
    } catch (error) {
      // The capture is already gone.
    }
  };
  fader.addEventListener('pointerup', end);
  fader.addEventListener('pointercancel', end);
  fader.addEventListener('keydown', (event) => {
    const direction = app.arrowDirection(event.key);
    if (direction === 0) {
      return;
    }
    event.preventDefault();
    const range = fader._range;
    setFader(fader, app.gestureBase(fader, range) + direction * range.step * (event.shiftKey ? 1 : 10), true);
  });
}

app.initFader = function (fader) {
  if (fader._range) {
    return;
  }
  fader._range = app.controlRange(fader);
  fader._unit = fader.getAttribute('data-unit');
  fader._readout = readoutOf(fader);
  paintFader(fader);
  fader.addEventListener('fader:sync', () => paintFader(fader));
  bindFaderGestures(fader);
};
