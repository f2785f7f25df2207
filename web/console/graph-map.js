// The graph's coordinate system as pure functions: log frequency across, dB
// up, and everything drawn from it (grid, axis labels, the curve's path), so a
// label can never drift off its line. The scope reads the same mapping.
const F_MIN = 20;
const F_MAX = 20000;
const DECADES = Math.log(F_MAX / F_MIN);
const X_TICKS = [20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000];
const NARROW_SKIPPED = [50, 200, 2000, 5000, 20000];
const NARROW_WIDTH = 360;
const RANGE_OPTIONS_DB = [3, 6, 12, 30];
const DEFAULT_RANGE_DB = 12;
const SPECTRUM_FLOOR_DB = -72;

// Never NaN out: a missing number sits at the low end rather than poisoning a
// path or a position.
function clamp(value, low, high) {
  if (Number.isNaN(value)) {
    return low;
  }
  return value < low ? low : value > high ? high : value;
}

function freqToRatio(f) {
  return Math.log(clamp(f, F_MIN, F_MAX) / F_MIN) / DECADES;
}

function ratioToFreq(r) {
  return F_MIN * Math.pow(F_MAX / F_MIN, clamp(r, 0, 1));
}

function dbToRatio(g, range) {
  return clamp((g + range) / (2 * range), 0, 1);
}

function ratioToDb(r, range) {
  return (2 * r - 1) * range;
}

function rangeFor(index) {
  const range = RANGE_OPTIONS_DB[index];
  return range === undefined ? DEFAULT_RANGE_DB : range;
}

// The band a pointer at (ratioX, ratioY) of the slot stands for, rounded as
// the messages carry it.
function pointValues(ratioX, ratioY, range) {
  return {
    freq: Math.round(ratioToFreq(clamp(ratioX, 0, 1))),
    gain: Math.round(ratioToDb(1 - clamp(ratioY, 0, 1), range) * 100) / 100
  };
}

function gridLines(width, height, range) {
  const vertical = [];
  for (let decade = 1; decade <= 10000; decade *= 10) {
    for (let k = 1; k <= 9; k += 1) {
      const f = decade * k;
      if (f >= F_MIN && f <= F_MAX) {
        vertical.push({ f, left: (freqToRatio(f) * width).toFixed(2), major: k === 1 || k === 5 });
      }
    }
  }
  const horizontal = [];
  for (let g = -18; g <= 18; g += 6) {
    if (Math.abs(g) <= range) {
      horizontal.push({ g, top: ((1 - dbToRatio(g, range)) * height).toFixed(2), zero: g === 0 });
    }
  }
  return { vertical, horizontal };
}

function leftLabels(range) {
  const labels = [];
  for (let g = 12; g >= -12; g -= 6) {
    if (Math.abs(g) <= range) {
      labels.push({ text: g > 0 ? '+' + g : String(g), top: ((1 - dbToRatio(g, range)) * 100).toFixed(2) });
    }
  }
  return labels;
}

function rightLabels() {
  return [0, -30, -60].map((g) => ({
    text: String(g),
    top: ((1 - (g - SPECTRUM_FLOOR_DB) / -SPECTRUM_FLOOR_DB) * 100).toFixed(2)
  }));
}

function freqLabels(width) {
  const ticks = width <= NARROW_WIDTH ? X_TICKS.filter((f) => !NARROW_SKIPPED.includes(f)) : X_TICKS;
  return ticks.map((f) => ({
    text: f < 1000 ? String(f) : f / 1000 + 'k',
    left: (freqToRatio(f) * 100).toFixed(2)
  }));
}

function dbOrZero(value) {
  return typeof value === 'number' && !Number.isNaN(value) ? value : 0;
}

// Sampled once per two pixels (at least 48 segments) from the engine's
// curve, linearly between its points; an empty curve reads 0 dB.
function curvePoints(curve, width, height, range) {
  const steps = Math.max(48, Math.round(width / 2));
  const n = curve.length;
  const xs = new Array(steps + 1);
  const ys = new Array(steps + 1);
  for (let i = 0; i <= steps; i += 1) {
    let value = 0;
    if (n > 0) {
      const u = (i / steps) * (n - 1);
      const i0 = Math.floor(u);
      const a = dbOrZero(curve[i0]);
      const b = dbOrZero(curve[Math.min(n - 1, i0 + 1)]);
      value = a + (b - a) * (u - i0);
    }
    xs[i] = (i / steps) * width;
    ys[i] = (1 - dbToRatio(value, range)) * height;
  }
  return { xs, ys };
}

// The path text is written as character codes into one buffer and decoded
// once: a path holds several thousand numbers, and joining their texts piece
// by piece cost most of a redraw. The writers take the buffer and the write
// position and return the next one, so the loop keeps both in locals.
const ASCII = new TextDecoder();
// The longest text of one number: toFixed of a value of 1e15 or more.
const NUMBER_CHARS = 26;
let chars = new Uint8Array(32768);

function reserve(count) {
  if (count > chars.length) {
    chars = new Uint8Array(count);
  }
  return chars;
}

function putText(out, at, text) {
  for (let i = 0; i < text.length; i += 1) {
    out[at++] = text.charCodeAt(i);
  }
  return at;
}

// The digits of 0 to 99, two character codes each.
const PAIRS = new Uint8Array(200);
for (let i = 0; i < 100; i += 1) {
  PAIRS[2 * i] = 48 + Math.floor(i / 10);
  PAIRS[2 * i + 1] = 48 + (i % 10);
}

// Digits of a whole number below 1e15, most significant first.
function putWhole(out, at, whole) {
  if (whole < 10) {
    out[at++] = 48 + whole;
    return at;
  }
  if (whole < 100) {
    out[at++] = PAIRS[2 * whole];
    out[at++] = PAIRS[2 * whole + 1];
    return at;
  }
  const high = Math.floor(whole / 100);
  const low = whole - high * 100;
  at = putWhole(out, at, high);
  out[at++] = PAIRS[2 * low];
  out[at++] = PAIRS[2 * low + 1];
  return at;
}

// Two decimals in integer steps, as toFixed(2) but for ties, which may round
// up where toFixed, reading the double's exact value, rounds down; a
// hundredth of a pixel either way.
function putFixed2(out, at, value) {
  if (!(Math.abs(value) < 1e15)) {
    return putText(out, at, value.toFixed(2));
  }
  const hundredths = Math.round(Math.abs(value) * 100);
  if (value < 0 && hundredths > 0) {
    out[at++] = 45;
  }
  const whole = Math.floor(hundredths / 100);
  const cents = hundredths - whole * 100;
  at = putWhole(out, at, whole);
  out[at++] = 46;
  out[at++] = PAIRS[2 * cents];
  out[at++] = PAIRS[2 * cents + 1];
  return at;
}

// The x numbers' texts depend on the xs alone, which stay the same from one
// curve to the next while the slot keeps its width: written once, then
// copied. Number k is xs[0] for k = 0, then per segment i the two control
// points' x and the end's x at k = 3i + 1 to 3i + 3; its text runs from
// keptEnds[k - 1] (0 for k = 0) to keptEnds[k].
let keptXs = new Float64Array(0);
let keptText = new Uint8Array(0);
let keptEnds = new Uint32Array(0);

function keepXTexts(xs, h) {
  const n = xs.length;
  let same = keptXs.length === n;
  for (let i = 0; same && i < n; i += 1) {
    same = Object.is(keptXs[i], xs[i]);
  }
  if (same) {
    return;
  }
  const out = reserve(3 * n * NUMBER_CHARS);
  keptEnds = new Uint32Array(3 * n - 2);
  let at = putFixed2(out, 0, xs[0]);
  keptEnds[0] = at;
  for (let i = 0; i < n - 1; i += 1) {
    const third = h[i] / 3;
    at = putFixed2(out, at, xs[i] + third);
    keptEnds[3 * i + 1] = at;
    at = putFixed2(out, at, xs[i + 1] - third);
    keptEnds[3 * i + 2] = at;
    at = putFixed2(out, at, xs[i + 1]);
    keptEnds[3 * i + 3] = at;
  }
  keptText = out.slice(0, at);
  keptXs = Float64Array.from(xs);
}

// Kept x text k, a space and the y text.
function putPoint(out, at, k, y) {
  const from = k === 0 ? 0 : keptEnds[k - 1];
  const to = keptEnds[k];
  for (let a = from; a < to; a += 1) {
    out[at++] = keptText[a];
  }
  out[at++] = 32;
  return putFixed2(out, at, y);
}

// A monotone cubic through the points (Fritsch-Butland tangents, as PCHIP):
// it never overshoots between two points, so the curve never invents a dip.
function monotonePath(xs, ys) {
  const n = xs.length;
  if (n === 0) {
    return '';
  }
  if (n === 1) {
    return 'M ' + xs[0] + ' ' + ys[0];
  }
  const h = new Float64Array(n - 1);
  const s = new Float64Array(n - 1);
  for (let i = 0; i < n - 1; i += 1) {
    h[i] = xs[i + 1] - xs[i];
    s[i] = h[i] === 0 ? 0 : (ys[i + 1] - ys[i]) / h[i];
  }
  const t = new Float64Array(n);
  t[0] = s[0];
  t[n - 1] = s[n - 2];
  for (let i = 1; i < n - 1; i += 1) {
    if (s[i - 1] * s[i] <= 0) {
      t[i] = 0;
    } else {
      const w1 = 2 * h[i] + h[i - 1];
      const w2 = h[i] + 2 * h[i - 1];
      t[i] = (w1 + w2) / (w1 / s[i - 1] + w2 / s[i]);
    }
  }
  keepXTexts(xs, h);
  const out = reserve(n * (6 * (NUMBER_CHARS + 1) + 8));
  // "M ", then per segment " C ", ", " and ", " before its three points.
  out[0] = 77;
  out[1] = 32;
  let at = putPoint(out, 2, 0, ys[0]);
  for (let i = 0; i < n - 1; i += 1) {
    const third = h[i] / 3;
    out[at++] = 32;
    out[at++] = 67;
    out[at++] = 32;
    at = putPoint(out, at, 3 * i + 1, ys[i] + t[i] * third);
    out[at++] = 44;
    out[at++] = 32;
    at = putPoint(out, at, 3 * i + 2, ys[i + 1] - t[i + 1] * third);
    out[at++] = 44;
    out[at++] = 32;
    at = putPoint(out, at, 3 * i + 3, ys[i + 1]);
  }
  return ASCII.decode(out.subarray(0, at));
}

function areaPath(line, width, height) {
  return line + ' L ' + width.toFixed(1) + ' ' + height.toFixed(1) + ' L 0 ' + height.toFixed(1) + ' Z';
}

app.graphMap = {
  F_MIN,
  F_MAX,
  X_TICKS,
  RANGE_OPTIONS_DB,
  clamp,
  freqToRatio,
  ratioToFreq,
  dbToRatio,
  ratioToDb,
  rangeFor,
  pointValues,
  gridLines,
  leftLabels,
  rightLabels,
  freqLabels,
  curvePoints,
  monotonePath,
  areaPath
};
