// The spectrum scope: the character grid, telemetry frames, quorvelSnapshot.
const draw = app.scopeDraw;
const engine = app.engine;
const slot = document.getElementById('scope-slot');
const host = document.getElementById('scope-ascii');
const CELL_H = 9;
const PROBE_CHARS = 50;

const grid = { cols: 96, rows: 26, cellW: 5, cellH: CELL_H };
const random = draw.createRandom(draw.TEXTURE_SEED);
let texture = null;
let peakHold = [];
let spectrumDb = [];
let pending = null;
let frameRequested = false;
let layers = null;
let cellMeasured = false;

// The slot's layout size, unscaled like the rest of the console (an on-screen
// rectangle would carry the console's scale).
function slotSize() {
  return {
    width: Math.max(1, slot.offsetWidth || slot.clientWidth),
    height: Math.max(1, slot.offsetHeight || slot.clientHeight)
  };
}

function measureCell() {
  const probe = document.createElement('span');
  probe.style.cssText = 'position:absolute;visibility:hidden;white-space:pre;font-family:var(--mono);'
    + 'font-size:8px;letter-spacing:0';
  probe.textContent = 'M'.repeat(PROBE_CHARS);
  host.appendChild(probe);
  const width = probe.offsetWidth;
  probe.remove();
  return Math.max(3, width / PROBE_CHARS);
}

// The cell's advance changes only with the fonts and the slot's size only with
// the layout, so the probe runs on the graph's redraws (start, resize,
// relayout, a resize of the slot) and when fonts load. A state push passes
// the slot size the graph last measured and keeps the cell: a probe read there
// would force a layout twenty times a second.
app.measure = function (knownSize) {
  if (!slot || !host) {
    return;
  }
  const size = knownSize || slotSize();
  if (!knownSize || !cellMeasured) {
    grid.cellW = measureCell();
    cellMeasured = true;
    host.style.setProperty('--cell-h', CELL_H + 'px');
  }
  const cols = Math.max(48, Math.floor(size.width / grid.cellW));
  const rows = Math.max(12, Math.floor(size.height / CELL_H));
  // A new grid size gets a new texture and drops the held peaks; the same
  // size keeps both, so the field stays still between state pushes.
  if (cols !== grid.cols || rows !== grid.rows) {
    grid.cols = cols;
    grid.rows = rows;
    texture = null;
    peakHold = [];
    forgetTexts();
  }
};

function forgetTexts() {
  if (layers) {
    for (const tier of draw.TIERS) {
      layers[tier].texts = [];
    }
  }
}

// Each layer holds one block per grid row with the row's text in a text node
// of its own, written only when that row changed: a repaint then lays out and
// repaints only the rows that changed, where one text per layer made every
// repaint lay out the whole grid. A line break after every row but the last
// keeps the layer's text the whole grid's.
function buildRows(layer, rows) {
  layer.lines = [];
  layer.texts = [];
  const children = [];
  for (let r = 0; r < rows; r++) {
    const row = document.createElement('span');
    row.className = 'scope__row';
    const line = document.createTextNode('');
    row.appendChild(line);
    if (r < rows - 1) {
      row.appendChild(document.createTextNode('\n'));
    }
    layer.lines.push(line);
    children.push(row);
  }
  layer.element.replaceChildren(...children);
}

function ensureLayers(rows) {
  if (!layers) {
    layers = {};
    for (const tier of draw.TIERS) {
      const element = document.createElement('pre');
      element.className = 'scope__layer scope__layer--' + tier;
      element.setAttribute('aria-hidden', 'true');
      host.appendChild(element);
      layers[tier] = { element, lines: [], texts: [] };
    }
  }
  for (const tier of draw.TIERS) {
    if (layers[tier].lines.length !== rows) {
      buildRows(layers[tier], rows);
    }
  }
}

app.renderSpectrum = function () {
  if (!host) {
    return;
  }
  const { cols, rows } = grid;
  if (!texture) {
    // Continues the one sequence seeded at start.
    texture = draw.buildTexture(cols, rows, random);
  }
  const levels = new Array(cols);
  for (let c = 0; c < cols; c++) {
    levels[c] = draw.levelOf(spectrumDb[c]);
  }
  peakHold = draw.holdPeaks(peakHold, levels);
  const rowTexts = draw.layerRows(draw.compose(spectrumDb, peakHold, texture, cols, rows));
  ensureLayers(rows);
  for (const tier of draw.TIERS) {
    const { lines, texts } = layers[tier];
    rowTexts[tier].forEach((text, r) => {
      if (text !== texts[r]) {
        lines[r].data = text;
        texts[r] = text;
      }
    });
  }
};

// A state push's graph redraw renders in the next frame; the scope's repaint
// then waits one frame more, so the two never fall in one frame's budget.
let graphRedrawn = false;
document.addEventListener('engine:state', () => {
  graphRedrawn = true;
});

function paintFrame() {
  if (graphRedrawn) {
    graphRedrawn = false;
    requestAnimationFrame(paintFrame);
    return;
  }
  frameRequested = false;
  if (!pending) {
    return;
  }
  spectrumDb = draw.sample(pending, grid.cols);
  pending = null;
  app.renderSpectrum();
}

// Twenty messages a second, coalesced to one repaint per animation frame
// drawn from the newest.
document.addEventListener('engine:telemetry', () => {
  const globals = engine.globals || {};
  const source = globals.analyzerPost && !globals.analyzerPre ? engine.spectrumPost : engine.spectrumPre;
  if (!Array.isArray(source) || source.length === 0) {
    return;
  }
  pending = source;
  if (!frameRequested) {
    frameRequested = true;
    requestAnimationFrame(paintFrame);
  }
});

// The graph measures and paints the scope on its redraws; until one has run,
// the scope shows its floor line on its own.
requestAnimationFrame(() => {
  if (!layers) {
    app.measure();
    app.renderSpectrum();
  }
});

// The first measurement can run before the grid's fonts are in and take a
// fallback's advance; measure again once they are.
function remeasure() {
  app.measure();
  app.renderSpectrum();
}
if (document.fonts) {
  document.fonts.addEventListener('loadingdone', remeasure);
  document.fonts.ready.then(remeasure);
}

window.quorvelSnapshot = function () {
  const spectrum = new Array(grid.cols);
  for (let c = 0; c < grid.cols; c++) {
    spectrum[c] = draw.levelOf(spectrumDb[c]);
  }
  return { cellW: grid.cellW, cellH: grid.cellH, spectrum };
};
