// The response graph: grid, axes, the summed curve and one node per band,
// with the gestures that place, drag, turn and retype bands.
const map = app.graphMap;
const engine = app.engine;
const TYPE_OPTIONS = app.TYPE_OPTIONS;
const DOUBLE_PRESS_MS = 400;
const DOUBLE_PRESS_PX = 6;
const Q_MIN = 0.05;
const Q_MAX = 30;
const SVG_NS = 'http://www.w3.org/2000/svg';
const HINT_KEY = '\u041f\u041e\u041b\u041e\u0421\u0410 ';
const HINT_SEP = ' \u00b7 ';
const HINT_HZ = ' Hz' + HINT_SEP;
const HINT_FOCUS = ' \u2014 \u0434\u0432\u043e\u0439\u043d\u043e\u0439 \u043a\u043b\u0438\u043a'
  + ' \u043c\u0435\u043d\u044f\u0435\u0442 \u0442\u0438\u043f';

const consoleBox = document.querySelector('.console');
const slot = document.getElementById('scope-slot');
const gridLayer = document.getElementById('scope-grid');
const curveSvg = document.getElementById('scope-curve');
const nodesLayer = document.getElementById('scope-nodes');
const axisLeft = document.getElementById('scope-axis-l');
const axisRight = document.getElementById('scope-axis-r');
const axisFreq = document.getElementById('scope-axis-x');

let curveRangeDb = 12;
let width = 1;
let height = 1;
let curveDb = [];
let soloBand = -1;
let dragState = null;
let scheduled = 0;
let gridKey = '';
let axesKey = '';
let paths = null;
let drawnCurve = null;
const nodes = new Map();

const two = (n) => String(n).padStart(2, '0');
const numberOr = (value, fallback) => (Number.isFinite(value) ? value : fallback);
const focusMode = () => Boolean(consoleBox && consoleBox.classList.contains('is-focus'));

function paramId(index, suffix) {
  return 'b' + index + '_' + suffix;
}

function sendParam(index, suffix, value) {
  app.send('param', { id: paramId(index, suffix), value });
}

// Layout size, not the on-screen rectangle: the console is scaled as a whole
// and the view box must not drift with the scale.
function measure() {
  if (!slot) {
    return;
  }
  width = Math.max(1, slot.offsetWidth || slot.clientWidth);
  height = Math.max(1, slot.offsetHeight || slot.clientHeight);
  if (app.measure) {
    app.measure();
  }
}

app.slotSize = function () {
  return { width, height };
};

function line(className, style) {
  const element = document.createElement('i');
  element.className = className;
  element.style.cssText = style;
  return element;
}

function buildGrid() {
  const key = width + 'x' + height + '@' + curveRangeDb;
  if (!gridLayer || key === gridKey) {
    return;
  }
  gridKey = key;
  const lines = map.gridLines(width, height, curveRangeDb);
  const elements = [];
  for (const v of lines.vertical) {
    elements.push(line(v.major ? 'scope__line is-major' : 'scope__line',
      'left:' + v.left + 'px;top:0;width:1px;height:100%'));
  }
  for (const h of lines.horizontal) {
    elements.push(line(h.zero ? 'scope__line is-zero' : 'scope__line is-major',
      'top:' + h.top + 'px;left:0;height:1px;width:100%'));
  }
  gridLayer.replaceChildren(...elements);
}

function labels(host, entries, property) {
  host.replaceChildren(...entries.map((entry) => {
    const span = document.createElement('span');
    span.className = 'scope__label';
    span.style[property] = entry[property] + '%';
    span.textContent = entry.text;
    return span;
  }));
}

function buildAxes() {
  const key = (width <= 360 ? 'narrow' : 'wide') + '@' + curveRangeDb;
  if (key === axesKey) {
    return;
  }
  axesKey = key;
  if (axisLeft) {
    labels(axisLeft, map.leftLabels(curveRangeDb), 'top');
  }
  if (axisRight) {
    labels(axisRight, map.rightLabels(), 'top');
  }
  if (axisFreq) {
    labels(axisFreq, map.freqLabels(width), 'left');
  }
}

function sameValues(a, b) {
  if (a.length !== b.length) {
    return false;
  }
  for (let i = 0; i < a.length; i++) {
    if (!Object.is(a[i], b[i])) {
      return false;
    }
  }
  return true;
}

function drawCurve() {
  if (!curveSvg) {
    return;
  }
  if (!paths) {
    paths = ['curve-fill', 'curve-glow', 'curve-line'].map((name) => {
      const path = document.createElementNS(SVG_NS, 'path');
      path.setAttribute('class', name);
      return path;
    });
    curveSvg.replaceChildren(...paths);
  }
  // The path is a pure function of the curve, the size and the range: most
  // pushes repeat all of them, and the path text is the costly part.
  if (drawnCurve && drawnCurve.width === width && drawnCurve.height === height && drawnCurve.range === curveRangeDb
      && sameValues(drawnCurve.values, curveDb)) {
    return;
  }
  drawnCurve = { width, height, range: curveRangeDb, values: curveDb.slice() };
  const points = map.curvePoints(curveDb, width, height, curveRangeDb);
  const text = map.monotonePath(points.xs, points.ys);
  curveSvg.setAttribute('viewBox', '0 0 ' + width + ' ' + height);
  paths[0].setAttribute('d', map.areaPath(text, width, height));
  paths[1].setAttribute('d', text);
  paths[2].setAttribute('d', text);
}

// The bands drawn: those in use, and the selected one even when it is not,
// so a selection made outside the page stays visible and movable.
function drawnBands() {
  const selected = app.selectedIndex();
  const bands = app.occupiedBands();
  if (!bands.some((band) => app.bandIndex(band) === selected)) {
    const record = app.bandRecord(selected);
    if (record) {
      bands.push(record);
    }
  }
  return bands;
}

// A node's aria-label and hint share the frequency text.
function labelFor(type, hz, gain, number) {
  const db = Number.isFinite(gain) ? gain.toFixed(1) : '--';
  return 'Band ' + number + ', ' + type + ', ' + hz + ' Hz, ' + db + ' dB';
}

function hintFor(type, hz, gain, focus) {
  const db = Number.isFinite(gain) ? gain.toFixed(2) : '--';
  return type + HINT_SEP + hz + HINT_HZ + db + ' dB' + (focus ? HINT_FOCUS : '');
}

// The dragged band's record holds the pointer's values: a push built before
// the last move reached the processor must not pull the node back.
function holdDragged(band, index) {
  if (dragState && dragState.index === index && dragState.freq !== undefined) {
    band.freq = dragState.freq;
    band.gain = dragState.gain;
  }
}

// A node keeps what it was last drawn from, and each of its texts is built and
// written only when what it is made of changed: a push twenty times a second
// mostly moves one band or none, and unchanged writes still cost style work.
function placeNode(node, band, index, focus) {
  holdDragged(band, index);
  const drawn = node._drawn;
  const freq = band.freq;
  const gain = band.gain;
  const type = String(band.type ?? '');
  if (!Object.is(drawn.freq, freq) || !Object.is(drawn.gain, gain) || drawn.width !== width
      || drawn.height !== height || drawn.range !== curveRangeDb) {
    const left = (map.freqToRatio(numberOr(freq, 1000)) * width).toFixed(2) + 'px';
    const top = ((1 - map.dbToRatio(numberOr(gain, 0), curveRangeDb)) * height).toFixed(2) + 'px';
    if (drawn.left !== left) {
      node.style.left = left;
      drawn.left = left;
    }
    if (drawn.top !== top) {
      node.style.top = top;
      drawn.top = top;
    }
    drawn.width = width;
    drawn.height = height;
    drawn.range = curveRangeDb;
  }
  const selected = index === app.selectedIndex();
  const classes = 'node' + (band.enabled === true ? '' : ' is-off') + (selected ? ' is-selected' : '')
    + (index === soloBand ? ' is-solo' : '') + (drawn.dragging ? ' is-dragging' : '');
  if (drawn.classes !== classes) {
    node.className = classes;
    drawn.classes = classes;
  }
  if (drawn.selected !== selected) {
    node.setAttribute('aria-pressed', selected ? 'true' : 'false');
    drawn.selected = selected;
  }
  if (!Object.is(drawn.freq, freq) || !Object.is(drawn.gain, gain) || drawn.type !== type || drawn.focus !== focus) {
    const hz = Number.isFinite(freq) ? String(Math.round(freq)) : '--';
    const label = labelFor(type, hz, gain, node._no);
    if (drawn.label !== label) {
      node.setAttribute('aria-label', label);
      drawn.label = label;
    }
    const tip = hintFor(type, hz, gain, focus);
    if (drawn.tip !== tip) {
      node.setAttribute('data-tip', tip);
      drawn.tip = tip;
    }
    drawn.type = type;
    drawn.focus = focus;
  }
  drawn.freq = freq;
  drawn.gain = gain;
}

// The nodes are kept here by number; the layer holds nothing else unless
// something was put into it from outside, which its child count tells.
function clearStrays() {
  for (const child of [...nodesLayer.children]) {
    if (nodes.get(child._no) !== child) {
      child.remove();
    }
  }
  for (const [number, node] of nodes) {
    if (node.parentNode !== nodesLayer) {
      nodes.delete(number);
    }
  }
}

function placeNodes() {
  if (!nodesLayer) {
    return;
  }
  if (nodesLayer.childElementCount !== nodes.size) {
    clearStrays();
  }
  const focus = focusMode();
  // One node per band, even when two records claim the same index.
  const placed = new Set();
  for (const band of drawnBands()) {
    const index = app.bandIndex(band);
    const number = two(index + 1);
    if (placed.has(number)) {
      continue;
    }
    placed.add(number);
    let node = nodes.get(number);
    if (!node) {
      node = createNode(number, index);
      nodes.set(number, node);
      nodesLayer.append(node);
    }
    placeNode(node, band, index, focus);
  }
  for (const [number, node] of nodes) {
    if (!placed.has(number)) {
      if (dragState && dragState.node === node) {
        dragState = null;
      }
      nodes.delete(number);
      node.remove();
    }
  }
}

function createNode(number, index) {
  const node = document.createElement('button');
  node.type = 'button';
  node.className = 'node';
  node.dataset.no = number;
  node._no = number;
  node._drawn = {};
  node.setAttribute('data-tip-key', HINT_KEY + number);
  const label = document.createElement('span');
  label.className = 'node__no';
  label.textContent = number;
  node.append(label);
  node.addEventListener('pointerdown', (event) => pressNode(event, node, index));
  node.addEventListener('pointermove', (event) => dragNode(event, node, index));
  node.addEventListener('pointerup', (event) => endDrag(event, node));
  node.addEventListener('pointercancel', (event) => endDrag(event, node));
  node.addEventListener('lostpointercapture', (event) => endDrag(event, node));
  node.addEventListener('wheel', (event) => turnNode(event, index), { passive: false });
  node.addEventListener('keydown', (event) => keyNode(event, node, index));
  return node;
}

// Kept beside the class, so placing a node reads no class list.
function markDragging(node, on) {
  node._drawn.dragging = on;
  node.classList.toggle('is-dragging', on);
}

function endDrag(event, node) {
  markDragging(node, false);
  if (event && node.hasPointerCapture && node.hasPointerCapture(event.pointerId)) {
    node.releasePointerCapture(event.pointerId);
  }
  if (dragState && dragState.node === node) {
    dragState = null;
  }
}

function clearDrag() {
  if (dragState) {
    const { node, pointerId } = dragState;
    dragState = null;
    markDragging(node, false);
    if (node.hasPointerCapture(pointerId)) {
      node.releasePointerCapture(pointerId);
    }
  }
}

// The double press is counted on pointer down: preventing its default keeps
// the browser from producing double clicks at all.
function pressNode(event, node, index) {
  event.preventDefault();
  event.stopPropagation();
  app.selectBand(index);
  const last = node.lastPress;
  if (focusMode() && last && event.timeStamp - last.time < DOUBLE_PRESS_MS
      && Math.abs(event.clientX - last.x) <= DOUBLE_PRESS_PX && Math.abs(event.clientY - last.y) <= DOUBLE_PRESS_PX) {
    node.lastPress = null;
    clearDrag();
    openTypeMenu(node, index);
    return;
  }
  node.lastPress = { time: event.timeStamp, x: event.clientX, y: event.clientY };
  clearDrag();
  markDragging(node, true);
  node.setPointerCapture(event.pointerId);
  // The slot holds still during a drag; reading its rectangle once spares
  // every step a forced layout.
  dragState = { index, node, pointerId: event.pointerId, rect: slot.getBoundingClientRect() };
}

function pointerValues(event, rect = slot.getBoundingClientRect()) {
  const ratioX = rect.width > 0 ? (event.clientX - rect.left) / rect.width : 0;
  const ratioY = rect.height > 0 ? (event.clientY - rect.top) / rect.height : 0;
  return map.pointValues(ratioX, ratioY, curveRangeDb);
}

// The node's centre follows the pointer (no grab offset), and both frequency
// and gain go out for every band type.
function dragNode(event, node, index) {
  if (!dragState || dragState.node !== node || dragState.pointerId !== event.pointerId) {
    return;
  }
  event.preventDefault();
  const { freq, gain } = pointerValues(event, dragState.rect);
  dragState.freq = freq;
  dragState.gain = gain;
  placeNodes();
  sendParam(index, 'freq', freq);
  sendParam(index, 'gain', gain);
}

// Q is the one setting without an axis on the graph. A sideways-only wheel
// (a trackpad swipe) carries no turn and leaves it alone.
function turnNode(event, index) {
  event.preventDefault();
  event.stopPropagation();
  if (event.deltaY === 0) {
    return;
  }
  const band = app.bandRecord(index);
  if (!band) {
    return;
  }
  const f = event.shiftKey ? 0.01 : 0.05;
  const factor = event.deltaY < 0 ? 1 + f : 1 - f;
  const q = map.clamp(numberOr(band.q, 1) * factor, Q_MIN, Q_MAX);
  band.q = q;
  sendParam(index, 'q', Math.round(q * 10000) / 10000);
}

// The keys send from the band's record and leave it alone: the next push
// brings the value back.
function keyNode(event, node, index) {
  const band = app.bandRecord(index);
  if (!band) {
    return;
  }
  const key = event.key;
  if (key === 'Enter' || key === ' ') {
    if (focusMode()) {
      event.preventDefault();
      openTypeMenu(node, index);
    }
    return;
  }
  if (key === 'ArrowRight' || key === 'ArrowLeft') {
    event.preventDefault();
    const m = event.shiftKey ? 10 : 1;
    const freq = numberOr(band.freq, 1000) * Math.pow(1.01, key === 'ArrowRight' ? m : -m);
    sendParam(index, 'freq', Math.round(map.clamp(freq, map.F_MIN, map.F_MAX)));
  } else if (key === 'ArrowUp' || key === 'ArrowDown') {
    event.preventDefault();
    const step = event.shiftKey ? 1 : 0.1;
    const gain = numberOr(band.gain, 0) + (key === 'ArrowUp' ? step : -step);
    sendParam(index, 'gain', Math.round(gain * 100) / 100);
  }
}

function openTypeMenu(node, index) {
  const band = app.bandRecord(index);
  if (!app.openChoiceMenu || !band) {
    return;
  }
  app.openChoiceMenu({
    anchor: node,
    list: TYPE_OPTIONS,
    current: band.type,
    label: 'TYPE',
    onPick(text) {
      const choice = TYPE_OPTIONS.indexOf(text);
      if (choice < 0) {
        return;
      }
      // Looked up again: a push may have replaced the record while the list was up.
      const record = app.bandRecord(index);
      if (record) {
        record.type = text;
      }
      placeNodes();
      sendParam(index, 'type', choice);
    }
  });
}

// Frequency and gain go out before the switch-on, so the new node never
// shows for a frame at 1 kHz and 0 dB.
app.addBandAt = function (event) {
  event.preventDefault();
  const { freq, gain } = pointerValues(event);
  const free = app.bandList().filter((band) => !app.bandInUse(band))
    .sort((a, b) => app.bandIndex(a) - app.bandIndex(b))[0];
  if (!free) {
    return;
  }
  const index = app.bandIndex(free);
  free.enabled = true;
  free.type = 'Bell';
  free.freq = freq;
  free.gain = gain;
  free.q = 1;
  sendParam(index, 'type', 0);
  sendParam(index, 'freq', freq);
  sendParam(index, 'gain', gain);
  sendParam(index, 'q', 1);
  sendParam(index, 'enabled', 1);
  app.selectBand(index);
};

if (slot) {
  slot.addEventListener('pointerdown', (event) => {
    const target = event.target instanceof Element ? event.target : null;
    if (event.button !== 0 || (target && target.closest('.node, [data-enc]'))) {
      return;
    }
    app.addBandAt(event);
  });
}

// Under the shutter's whole plate nothing of the graph can be seen: a
// redraw waits until the console is shown again and then draws the slot as
// it stands, in that same frame.
const covered = () => Boolean(consoleBox && consoleBox.classList.contains('is-covered'));
let waiting = false;

function redraw() {
  scheduled = 0;
  if (covered()) {
    waiting = true;
    return;
  }
  waiting = false;
  measure();
  if (dragState) {
    dragState.rect = slot.getBoundingClientRect();
  }
  buildGrid();
  buildAxes();
  if (app.renderSpectrum) {
    app.renderSpectrum();
  }
  drawCurve();
  placeNodes();
}

app.redrawGraph = redraw;

function scheduleRedraw() {
  if (scheduled) {
    cancelAnimationFrame(scheduled);
  }
  scheduled = requestAnimationFrame(redraw);
}

function stateIn() {
  if (Array.isArray(engine.curve) && engine.curve.length > 0) {
    curveDb = engine.curve;
  }
  soloBand = Number.isFinite(engine.soloBand) ? engine.soloBand : -1;
  if (Number.isFinite(engine.displayRange)) {
    curveRangeDb = map.rangeFor(engine.displayRange);
  }
  // The slot's size as last measured: a resize of the slot schedules its own
  // redraw, and reading the layout here would force one in every push.
  if (app.measure) {
    app.measure({ width, height });
  }
  // The grid's dB lines follow the range as the left labels do.
  buildGrid();
  buildAxes();
  drawCurve();
  placeNodes();
}

// Registered before the state sync's listener, which runs next and
// re-announces a selection that moved.
document.addEventListener('engine:state', () => {
  try {
    stateIn();
  } catch (error) {
    console.error('quorvel state:', error);
  }
});
document.addEventListener('quorvel:selection', placeNodes);
window.addEventListener('resize', scheduleRedraw);
window.addEventListener('quorvel:relayout', scheduleRedraw);
window.addEventListener('quorvel:uncovered', () => {
  if (waiting) {
    cancelAnimationFrame(scheduled);
    redraw();
  }
});
if (slot && window.ResizeObserver) {
  new ResizeObserver(scheduleRedraw).observe(slot);
}
