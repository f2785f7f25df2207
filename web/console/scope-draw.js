// The spectrum scope's text layers: pure functions of the spectrum and the grid.
// Characters are written as escapes: the embedded view reads page files as
// windows-1252, so every page file stays ASCII.
const FLOOR_DB = -72;
const TOP_DB = 0;
const POOL = '\u3131\u3134\u3137\u3139\u3141\u3142\u3145\u3147\u3148\u314A\u314B\u314C\u314D\u314Ehknst';
const BLOCKS = ['\u2581', '\u2582', '\u2583', '\u2584', '\u2585', '\u2586', '\u2587', '\u2588'];
const BODY = [' ', '\u00B7', ':', ';', '+', '*', 'x', '#', '\u2593'];
const DOT = '\u00B7';
const MARK = '\u25AE';
const TICK = '\u2502';
const PEAK_SPAN = 4;
const PEAK_PROMINENCE_DB = 3.0;
const PEAK_SEPARATION = 3;
// Hold falls by this share of the window per repaint (0.288 dB).
const HOLD_FALL = 0.004;
const TEXTURE_SEED = 9001;
// Tiers in layer order; 0 is an empty cell.
const TIERS = ['hi', 'mid', 'lo', 'pk'];
const NONE = 0;
const HI = 1;
const MID = 2;
const LO = 3;
const PK = 4;

const clamp = (x, lo, hi) => Math.min(hi, Math.max(lo, x));
const finiteOr = (x, fallback) => (typeof x === 'number' && Number.isFinite(x) ? x : fallback);

// Numerical Recipes' LCG; every step is exact in double precision.
function createRandom(seed) {
  let state = seed;
  return function next() {
    state = (state * 1664525 + 1013904223) % 4294967296;
    return state / 4294967296;
  };
}

// Per cell, row by row: the character first, then the threshold.
function buildTexture(cols, rows, random) {
  const count = cols * rows;
  const chars = new Array(count);
  const bias = new Float64Array(count);
  for (let i = 0; i < count; i++) {
    chars[i] = POOL[Math.floor(random() * POOL.length)];
    bias[i] = random();
  }
  return { cols, rows, chars, bias };
}

// Resamples the source linearly onto count values; entries that are not
// finite numbers read as the floor.
function sample(source, count) {
  const out = new Array(count);
  const length = Array.isArray(source) ? source.length : 0;
  if (length === 0) {
    return out.fill(FLOOR_DB);
  }
  const last = length - 1;
  const denominator = Math.max(1, count - 1);
  for (let i = 0; i < count; i++) {
    const x = (i / denominator) * last;
    const i0 = Math.floor(x);
    const a = finiteOr(source[i0], FLOOR_DB);
    const b = finiteOr(source[Math.min(last, i0 + 1)], FLOOR_DB);
    out[i] = a + (b - a) * (x - i0);
  }
  return out;
}

// A level in dB as a share of the analyser window.
function levelOf(db) {
  return clamp((finiteOr(db, FLOOR_DB) - FLOOR_DB) / (TOP_DB - FLOOR_DB), 0, 1);
}

// The crest of a level v in [0, 1]: its row and its eighth block, or null at the floor.
function crestFor(v, rows) {
  const h = v * rows;
  if (h <= 0.0001) {
    return null;
  }
  const fromBottom = Math.ceil(h) - 1;
  const ink = h - fromBottom;
  const row = clamp(rows - 1 - fromBottom, 0, rows - 1);
  const k = clamp(Math.round(ink * 8) - 1, 0, 7);
  return { row, char: BLOCKS[k] };
}

// Columns standing out of their neighbourhood, each marked once on its maximum.
function markPeaks(db) {
  const cols = db.length;
  const candidates = [];
  for (let c = 0; c < cols; c++) {
    let highest = -Infinity;
    for (let n = Math.max(0, c - PEAK_SPAN); n <= Math.min(cols - 1, c + PEAK_SPAN); n++) {
      if (n !== c && db[n] > highest) {
        highest = db[n];
      }
    }
    const prominence = highest === -Infinity ? 0 : db[c] - highest;
    if (prominence > PEAK_PROMINENCE_DB) {
      candidates.push(c);
    }
  }
  candidates.sort((a, b) => db[b] - db[a]);
  const marked = new Uint8Array(cols);
  const claimed = new Uint8Array(cols);
  for (const c of candidates) {
    if (claimed[c]) {
      continue;
    }
    marked[c] = 1;
    for (let n = Math.max(0, c - PEAK_SEPARATION); n <= Math.min(cols - 1, c + PEAK_SEPARATION); n++) {
      claimed[n] = 1;
    }
  }
  return marked;
}

// Instant attack, linear fall; a hold of another length starts from zeros.
function holdPeaks(hold, levels) {
  const next = new Array(levels.length);
  const fresh = !hold || hold.length !== levels.length;
  for (let c = 0; c < levels.length; c++) {
    next[c] = Math.max(levels[c], (fresh ? 0 : hold[c]) - HOLD_FALL);
  }
  return next;
}

// Composes the grid: one character and one tier per cell, row by row.
// db holds one level per column (missing columns read as the floor), hold the
// held levels in [0, 1] already updated for this repaint.
function compose(db, hold, texture, cols, rows) {
  const levelsDb = new Array(cols);
  for (let c = 0; c < cols; c++) {
    levelsDb[c] = finiteOr(db[c], FLOOR_DB);
  }
  const marked = markPeaks(levelsDb);
  const chars = new Array(cols * rows).fill(' ');
  const tiers = new Uint8Array(cols * rows);
  const bottom = (rows - 1) * cols;
  for (let c = 0; c < cols; c++) {
    const v = levelOf(levelsDb[c]);
    const crest = crestFor(v, rows);
    if (!crest) {
      chars[bottom + c] = DOT;
      tiers[bottom + c] = LO;
      continue;
    }
    const top = crest.row;
    chars[top * cols + c] = marked[c] ? MARK : crest.char;
    tiers[top * cols + c] = HI;
    let bodyFrom = top + 1;
    if (marked[c]) {
      for (let r = top + 1; r <= Math.min(rows - 1, top + 2); r++) {
        chars[r * cols + c] = TICK;
        tiers[r * cols + c] = HI;
      }
      bodyFrom = top + 3;
    }
    const span = rows - 1 - top;
    for (let r = bodyFrom; r < rows; r++) {
      const cell = r * cols + c;
      const fade = 1 - (r - top) / (span + 1);
      if (fade > 0.25 && fade < 0.6 && texture.bias[cell] < 0.33) {
        chars[cell] = texture.chars[cell];
      } else {
        chars[cell] = BODY[clamp(Math.round(Math.pow(fade, 1.7) * 6.2 + v * 1.1), 0, 8)];
      }
      tiers[cell] = fade > 0.62 ? HI : fade > 0.28 ? MID : LO;
    }
    const held = crestFor(hold[c], rows);
    if (held && held.row < top - 1) {
      chars[held.row * cols + c] = DOT;
      tiers[held.row * cols + c] = PK;
    }
  }
  return { cols, rows, chars, tiers };
}

// The four layers' rows: each cell's character in its own tier's layer and a
// space in the others, so the layers register exactly. Each layer is built as
// character codes in one buffer, each row made a string once: per-cell arrays
// and joins cost most of a repaint. Every character drawn is one UTF-16 unit.
const SPACE = 32;
const CODES_PER_CALL = 8192;

function textOf(codes) {
  let text = '';
  for (let i = 0; i < codes.length; i += CODES_PER_CALL) {
    text += String.fromCharCode.apply(null, codes.subarray(i, i + CODES_PER_CALL));
  }
  return text;
}

function layerRows(grid) {
  const { cols, rows, chars, tiers } = grid;
  const buffers = TIERS.map(() => new Uint16Array(cols * rows).fill(SPACE));
  for (let cell = 0; cell < cols * rows; cell++) {
    const tier = tiers[cell];
    if (tier !== NONE) {
      buffers[tier - 1][cell] = chars[cell].charCodeAt(0);
    }
  }
  const layers = {};
  TIERS.forEach((name, t) => {
    const lines = new Array(rows);
    for (let r = 0; r < rows; r++) {
      lines[r] = textOf(buffers[t].subarray(r * cols, (r + 1) * cols));
    }
    layers[name] = lines;
  });
  return layers;
}

app.scopeDraw = {
  FLOOR_DB, TOP_DB, POOL, BLOCKS, BODY, TIERS, TEXTURE_SEED, HOLD_FALL,
  createRandom, buildTexture, sample, levelOf, crestFor, markPeaks, holdPeaks, compose, layerRows
};
