'use strict';

// The graph's pure mapping, grid, labels and curve path, loaded alone in node.
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');
const { describe, test } = require('node:test');

const source = fs.readFileSync(path.join(__dirname, '..', '..', 'web', 'console', 'graph-map.js'), 'utf8');
// The page's TextDecoder is the one global the mapping uses.
const load = () => vm.runInNewContext('const app = {};{' + source + '}; app', { TextDecoder }).graphMap;
const loaded = load();
// Results copied into this realm, so deepEqual compares values, not prototypes.
const map = Object.fromEntries(Object.entries(loaded).map(([name, member]) => [name,
  typeof member === 'function'
    ? (...args) => { const out = member(...args); return typeof out === 'object' ? JSON.parse(JSON.stringify(out)) : out; }
    : member]));

const near = (actual, expected, tolerance, message) =>
  assert.ok(Math.abs(actual - expected) <= tolerance, `${message}: ${actual} is not ${expected}`);

describe('mapping', () => {
  test('log frequency across and dB up, both clamped, and back', () => {
    const cases = [
      // f, ratio
      [20, 0], [20000, 1], [Math.sqrt(20 * 20000), 0.5], [1000, 0.5663], [10, 0], [40000, 1], [NaN, 0]
    ];
    for (const [f, ratio] of cases) {
      near(map.freqToRatio(f), ratio, 1e-4, `freqToRatio(${f})`);
    }
    near(map.ratioToFreq(0.5), 632.456, 1e-3, 'centre');
    near(map.ratioToFreq(-1), 20, 1e-9, 'below');
    near(map.ratioToFreq(2), 20000, 1e-9, 'above');
    const db = [[0, 12, 0.5], [12, 12, 1], [-12, 12, 0], [24, 12, 1], [-3, 3, 0], [15, 30, 0.75], [NaN, 12, 0]];
    for (const [g, range, ratio] of db) {
      near(map.dbToRatio(g, range), ratio, 1e-12, `dbToRatio(${g}, ${range})`);
    }
    assert.equal(map.ratioToDb(0.75, 12), 6);
  });

  test('a pointer in the slot stands for a rounded frequency and gain', () => {
    const cases = [
      [0.5, 0.5, 12, { freq: 632, gain: 0 }],
      [0.5, 0, 12, { freq: 632, gain: 12 }],
      [0, 1, 30, { freq: 20, gain: -30 }],
      [-0.2, 1.4, 12, { freq: 20, gain: -12 }],
      [1.3, -0.5, 6, { freq: 20000, gain: 6 }],
      [0.25, 0.3333, 12, { freq: 112, gain: 4 }]
    ];
    for (const [x, y, range, expected] of cases) {
      assert.deepEqual(map.pointValues(x, y, range), expected, `${x}, ${y} at ${range}`);
    }
  });

  test('the range index picks the display range, 12 dB without an entry', () => {
    assert.deepEqual([0, 1, 2, 3, 4, -1, 1.5].map(map.rangeFor), [3, 6, 12, 30, 12, 12, 12]);
  });
});

describe('grid and axes', () => {
  test('28 frequency lines with six majors, and dB lines only within the range', () => {
    const cases = [[3, [0]], [6, [-6, 0, 6]], [12, [-12, -6, 0, 6, 12]], [30, [-18, -12, -6, 0, 6, 12, 18]]];
    for (const [range, gains] of cases) {
      const { vertical, horizontal } = map.gridLines(1000, 400, range);
      assert.equal(vertical.length, 28);
      assert.deepEqual(vertical.filter((v) => v.major).map((v) => v.f), [50, 100, 500, 1000, 5000, 10000]);
      assert.deepEqual(horizontal.map((h) => h.g), gains, `range ${range}`);
      assert.deepEqual(horizontal.filter((h) => h.zero).map((h) => h.top), ['200.00']);
    }
    const { vertical, horizontal } = map.gridLines(1000, 400, 12);
    assert.deepEqual([vertical[0].left, vertical.find((v) => v.f === 1000).left, vertical.at(-1).left],
      ['0.00', '566.32', '1000.00']);
    assert.deepEqual(horizontal.map((h) => h.top), ['400.00', '300.00', '200.00', '100.00', '0.00']);
  });

  test('left labels per range, the analyser strip fixed, frequency labels thinned when narrow', () => {
    const left = (range) => map.leftLabels(range).map((l) => l.text + '@' + l.top);
    assert.deepEqual(left(3), ['0@50.00']);
    assert.deepEqual(left(6), ['+6@0.00', '0@50.00', '-6@100.00']);
    assert.deepEqual(left(30), ['+12@30.00', '+6@40.00', '0@50.00', '-6@60.00', '-12@70.00']);
    assert.deepEqual(map.rightLabels().map((l) => l.text + '@' + l.top), ['0@0.00', '-30@41.67', '-60@83.33']);
    const texts = (width) => map.freqLabels(width).map((l) => l.text);
    assert.deepEqual(texts(361), ['20', '50', '100', '200', '500', '1k', '2k', '5k', '10k', '20k']);
    assert.deepEqual(texts(360), ['20', '100', '500', '1k', '10k']);
    assert.deepEqual(map.freqLabels(800).map((l) => l.left).slice(0, 3), ['0.00', '13.26', '23.30']);
  });
});

describe('the curve', () => {
  // The cubic Bezier of each segment, sampled, as the browser would draw it.
  function parse(text) {
    const numbers = text.replace(/[MC,]/g, ' ').trim().split(/\s+/).map(Number);
    const segments = [];
    for (let i = 2; i + 6 <= numbers.length; i += 6) {
      segments.push([numbers.slice(i - 2, i), numbers.slice(i, i + 2), numbers.slice(i + 2, i + 4),
        numbers.slice(i + 4, i + 6)]);
    }
    return segments;
  }
  function bezierY([p0, p1, p2, p3], t) {
    const u = 1 - t;
    return u * u * u * p0[1] + 3 * u * u * t * p1[1] + 3 * u * t * t * p2[1] + t * t * t * p3[1];
  }

  test('path text: none, one point unformatted, then M and C commands with two decimals', () => {
    assert.equal(map.monotonePath([], []), '');
    assert.equal(map.monotonePath([3.5], [7.25]), 'M 3.5 7.25');
    assert.equal(map.monotonePath([0, 16], [120.5, 120.5]), 'M 0.00 120.50 C 5.33 120.50, 10.67 120.50, 16.00 120.50');
    // A peak: the tangent there is flat; the ends take their segment's slope.
    assert.equal(map.monotonePath([0, 3, 6], [0, 3, 0]),
      'M 0.00 0.00 C 1.00 1.00, 2.00 3.00, 3.00 3.00 C 4.00 3.00, 5.00 1.00, 6.00 0.00');
    // Unequal steps: the weighted harmonic mean of slopes 2 and 0.5 with h = 1 and 2 is 9 / 10.5.
    assert.equal(map.monotonePath([0, 1, 3], [0, 2, 3]),
      'M 0.00 0.00 C 0.33 0.67, 0.67 1.71, 1.00 2.00 C 1.67 2.57, 2.33 2.67, 3.00 3.00');
    assert.equal(map.areaPath('M 0 1', 1074, 500.25), 'M 0 1 L 1074.0 500.3 L 0 500.3 Z');
  });

  test('every number of a path reads as toFixed(2) would write it, without a sign on zero', () => {
    // Flat segments from x to x + 3: the control points sit at x + 1 and x + 2.
    const cases = [0, 0.001, -0.004, -0.006, 0.5, 9.99, 10, -10.5, 99.994, 100.25, -305.07, 1073.999, 4096.126,
      123456789.87, -98765432109.01, 1e15, -2.5e15, 1e21];
    for (const x of cases) {
      for (const y of [x, -x]) {
        const numbers = map.monotonePath([x, x + 3], [y, y]).replace(/[MC,]/g, ' ').trim().split(/\s+/);
        const expected = [x, y, x + 1, y, x + 2, y, x + 3, y].map((v) => v.toFixed(2).replace(/^-0\.00$/, '0.00'));
        assert.deepEqual(numbers, expected, `${x}, ${y}`);
      }
    }
    // Long paths grow the text as needed.
    const xs = Array.from({ length: 5000 }, (_, i) => i * 1e14);
    assert.equal(map.monotonePath(xs, xs.map(() => -1e15)).split('C').length, 5000);
  });

  test('a path drawn after others reads as it does drawn first', () => {
    // The same xs with new ys, one x moved, fewer and more points, the first xs again.
    const xs = Array.from({ length: 40 }, (_, i) => i * 26.85);
    const moved = xs.map((x, i) => (i === 17 ? x + 0.5 : x));
    const calls = [[xs, xs.map((x) => 150 + 60 * Math.sin(x / 90))], [xs, xs.map((x) => 150 - 40 * Math.cos(x / 50))],
      [moved, xs.map(() => 152.5)], [xs.slice(0, 9), xs.slice(0, 9).map((x) => x / 3)],
      [xs.concat([1080, 1100]), xs.concat([1080, 1100]).map(() => -3.25)], [xs, xs.map((x) => 150 + 60 * Math.sin(x / 90))]];
    const reused = load();
    for (const [i, [x, y]] of calls.entries()) {
      assert.equal(reused.monotonePath(x, y), load().monotonePath(x, y), `call ${i}`);
    }
  });

  test('never overshoots between two points, even across steep steps', () => {
    const xs = [0, 10, 20, 30, 40, 50, 60, 70];
    const ys = [100, 100, 20, 18, 90, 91, 91, 0];
    const segments = parse(map.monotonePath(xs, ys));
    assert.equal(segments.length, xs.length - 1);
    segments.forEach((segment, i) => {
      const low = Math.min(ys[i], ys[i + 1]) - 0.01;
      const high = Math.max(ys[i], ys[i + 1]) + 0.01;
      for (let t = 0; t <= 1; t += 0.05) {
        const y = bezierY(segment, t);
        assert.ok(y >= low && y <= high, `segment ${i} reaches ${y} outside ${low}..${high}`);
      }
    });
  });

  test('sampled once per two pixels from the engine curve, flat 0 dB while empty or unreadable', () => {
    const flat = map.curvePoints([], 1000, 400, 12);
    assert.equal(flat.xs.length, 501);
    assert.ok(flat.ys.every((y) => y === 200));
    assert.equal(map.curvePoints([], 50, 400, 12).xs.length, 49);
    // Two engine points: the middle sample lies halfway in dB.
    const ramp = map.curvePoints([-12, 12], 96, 400, 12);
    assert.deepEqual([ramp.xs[24], ramp.ys[0], ramp.ys[24], ramp.ys[48]], [48, 400, 200, 0]);
    const odd = map.curvePoints([NaN, null, 'x', 6, Infinity, -Infinity], 200, 100, 6);
    assert.ok(odd.ys.every(Number.isFinite));
    assert.doesNotMatch(map.monotonePath(odd.xs, odd.ys), /NaN|Infinity/);
  });
});
