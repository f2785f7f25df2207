'use strict';

// Focus mode behind its shutter, the label scramble on buttons and the type-on
// of panel titles. Loaded after main.js: it decorates the controls main.js has
// bound and reads their labels as they stand. Every animation here yields to
// the reduced-motion preference.
(function () {
  const reduced = Boolean(window.matchMedia && window.matchMedia('(prefers-reduced-motion: reduce)').matches);

  // ---- Shutter geometry and art: pure functions of their inputs.

  const FLOOD = 0.4;
  const HOLD_MS = 90;
  const OVERSHOOT = 1.08;
  const FIELD_REFRESH_MS = 90;
  const ENTER_MS = 1500;
  const LEAVE_MS = 1150;
  const SETTLE_MS = 100;
  const LATE_RELAYOUT_MS = 480;

  const FIELD_FLOOR = '\u00b7:;\'`,.';
  const FIELD_MID = '\u2500\u2501\u2502\u2503\u2571\u2572\u253c+*';
  const FIELD_DEEP = '\u00b7:;,.\'';
  const WORD = 'QUORVEL';
  const GLYPHS = {
    Q: ['.###.', '#...#', '#...#', '#..#.', '.##.#'],
    U: ['#...#', '#...#', '#...#', '#...#', '.###.'],
    O: ['.###.', '#...#', '#...#', '#...#', '.###.'],
    R: ['####.', '#...#', '####.', '#..#.', '#...#'],
    V: ['#...#', '#...#', '#...#', '.#.#.', '..#..'],
    E: ['#####', '#....', '####.', '#....', '#####'],
    L: ['#....', '#....', '#....', '#....', '#####']
  };
  const BLOCK = '\u2588';

  function clamp(x, lo, hi) {
    return Math.min(hi, Math.max(lo, x));
  }

  function smoothstep(x) {
    return x * x * (3 - 2 * x);
  }

  // Distance from p to the farthest corner of a w x h plate.
  function reach(p, w, h) {
    const dx = Math.max(p.x, w - p.x);
    const dy = Math.max(p.y, h - p.y);
    return Math.sqrt(dx * dx + dy * dy);
  }

  function holdAtFor(duration) {
    return Math.max(FLOOD + 0.05, (FLOOD * duration + HOLD_MS) / duration);
  }

  // The fixed part of a run: the bloom point and the one radius both phases
  // share, so the two frames at the hand-over are identical.
  function planRun(entering, focusPoint, w, h) {
    const corner = { x: 0, y: h };
    const duration = entering ? ENTER_MS : LEAVE_MS;
    return {
      entering,
      duration,
      holdAt: holdAtFor(duration),
      wordPhase: entering ? 0 : 1,
      bloom: entering ? focusPoint : corner,
      coverR: Math.max(reach(focusPoint, w, h), reach(corner, w, h)) * OVERSHOOT
    };
  }

  // The closing anchor moves with the layout, so it is read on every frame.
  function closingAnchor(entering, focusPoint, w, h) {
    const p = entering ? { x: 0, y: h } : focusPoint;
    return { x: p.x, y: p.y, r: reach(p, w, h) * OVERSHOOT };
  }

  // The plate's clip circle at t in [0, 1].
  function clipAt(t, plan, closing) {
    if (t < FLOOD) {
      return { x: plan.bloom.x, y: plan.bloom.y, r: smoothstep(t / FLOOD) * plan.coverR };
    }
    // Clamped at both ends: below zero smoothstep turns back up.
    const k = clamp((t - plan.holdAt) / (1 - plan.holdAt), 0, 1);
    return { x: closing.x, y: closing.y, r: (1 - smoothstep(k)) * Math.max(plan.coverR, closing.r) };
  }

  function clipText(c) {
    return 'circle(' + c.r.toFixed(2) + 'px at ' + c.x.toFixed(2) + 'px ' + c.y.toFixed(2) + 'px)';
  }

  // The word's cells on a cols x rows plate of cellW x cellH cells: per cell
  // the letter's index, or -1 outside the letters.
  function maskFor(cols, rows, cellW, cellH) {
    // Cells are about twice as tall as wide: columns get their own scale.
    const aspect = cellH / Math.max(0.5, cellW);
    const gapOf = (cs) => Math.max(1, Math.round(cs * 0.4));
    const widthOf = (cs) => WORD.length * 5 * cs + (WORD.length - 1) * gapOf(cs);
    let rowScale = 1;
    let colScale = Math.max(1, Math.round(aspect));
    for (let rs = Math.max(1, Math.floor((rows * 0.46) / 5)); rs >= 1; rs -= 1) {
      const cs = Math.max(1, Math.round(rs * aspect));
      if (widthOf(cs) <= 0.92 * cols) {
        rowScale = rs;
        colScale = cs;
        break;
      }
    }
    const gap = gapOf(colScale);
    const firstCol = Math.max(0, Math.floor((cols - widthOf(colScale)) / 2));
    const firstRow = Math.max(0, Math.floor((rows - 5 * rowScale) / 2));
    const cells = new Int8Array(cols * rows).fill(-1);
    const lefts = [];
    for (let i = 0; i < WORD.length; i += 1) {
      const left = firstCol + i * (5 * colScale + gap);
      if (left < cols) {
        lefts.push(left);
      }
      const glyph = GLYPHS[WORD[i]];
      for (let gr = 0; gr < 5; gr += 1) {
        for (let gc = 0; gc < 5; gc += 1) {
          if (glyph[gr][gc] !== '#') {
            continue;
          }
          for (let y = firstRow + gr * rowScale; y < firstRow + (gr + 1) * rowScale && y < rows; y += 1) {
            for (let x = left + gc * colScale; x < left + (gc + 1) * colScale && x < cols; x += 1) {
              cells[y * cols + x] = i;
            }
          }
        }
      }
    }
    const span = lefts.length >= 2 ? Math.max(1, lefts[1] - lefts[0]) : Math.max(2, Math.round(0.07 * cols));
    return { cols, rows, cells, lefts, span, rowScale, colScale, gap, firstCol, firstRow };
  }

  // Each letter is written left to right by its own front, one after another;
  // at phase 1 the whole word stands.
  function buildWord(mask, phase) {
    const { cols, rows, cells, span } = mask;
    const head = phase * (cols + 8 * span) - span;
    const lines = [];
    for (let r = 0; r < rows; r += 1) {
      let line = '';
      for (let c = 0; c < cols; c += 1) {
        const letter = cells[r * cols + c];
        line += letter >= 0 && c <= head - letter * span ? BLOCK : ' ';
      }
      lines.push(line);
    }
    return lines.join('\n');
  }

  // The spectrum's level at u in [0, 1], linear between the snapshot's columns.
  function levelAt(levels, u) {
    const n = levels.length;
    if (n === 0) {
      return 0;
    }
    const x = u * (n - 1);
    const i = Math.floor(x);
    const j = Math.min(n - 1, i + 1);
    const a = Number(levels[i]) || 0;
    const b = Number(levels[j]) || 0;
    return a + (b - a) * (x - i);
  }

  // The plate's character field: densest under the spectrum's curve, a faint
  // wash above it and a slow wave travelling through. The same seed on every
  // build keeps the texture still while only the levels and the wave move.
  function buildField(cols, rows, levels, nowMs) {
    const t = nowMs * 0.0009;
    let seed = 7717;
    const random = () => {
      seed = (seed * 1664525 + 1013904223) % 4294967296;
      return seed / 4294967296;
    };
    const list = Array.isArray(levels) ? levels : [];
    const v = new Float64Array(cols);
    for (let c = 0; c < cols; c += 1) {
      v[c] = levelAt(list, cols > 1 ? c / (cols - 1) : 0);
    }
    // sin(0.06c + 0.11r - 2.2t) from per-column and per-row terms, instead
    // of one sine per cell.
    const sinC = new Float64Array(cols);
    const cosC = new Float64Array(cols);
    for (let c = 0; c < cols; c += 1) {
      sinC[c] = Math.sin(0.06 * c);
      cosC[c] = Math.cos(0.06 * c);
    }
    const lines = [];
    for (let r = 0; r < rows; r += 1) {
      const sinR = Math.sin(0.11 * r - 2.2 * t);
      const cosR = Math.cos(0.11 * r - 2.2 * t);
      let line = '';
      for (let c = 0; c < cols; c += 1) {
        const level = v[c];
        const crest = (1 - level) * (rows - 1);
        const wave = 0.5 + 0.5 * (sinC[c] * cosR + cosC[c] * sinR);
        if (r < crest - 1) {
          const near = Math.max(0, 1 - (crest - r) / 26);
          const p = 0.34 * near + 0.12 * wave;
          line += random() < p ? FIELD_FLOOR[Math.floor(random() * FIELD_FLOOR.length)] : ' ';
        } else if (r < crest + 1) {
          line += level > 0.62 ? '\u2501' : level > 0.34 ? '\u2500' : '\u00b7';
        } else {
          const fade = Math.max(0, 1 - (r - crest) / Math.max(2, 0.9 * level * rows));
          const p = 0.32 + 0.62 * fade + 0.1 * wave;
          if (random() > p) {
            line += random() < 0.22 ? FIELD_FLOOR[Math.floor(random() * FIELD_FLOOR.length)] : ' ';
          } else {
            const set = fade > 0.62 ? FIELD_MID : FIELD_DEEP;
            line += set[Math.floor(random() * set.length)];
          }
        }
      }
      lines.push(line);
    }
    return lines.join('\n');
  }

  // ---- Focus mode and the shutter.

  const consoleEl = document.querySelector('.console');
  const focusButton = document.querySelector('[data-focus-toggle]');
  const bank = document.querySelector('[data-focus-bank]');
  const overlay = document.querySelector('[data-shutter]');
  const art = document.querySelector('[data-shutter-art]');

  const focus = { on: false, busy: false, late: 0, frames: [0, 0] };

  function relayout() {
    window.dispatchEvent(new Event('quorvel:relayout'));
  }

  // The layout animates for 420 ms: the graph is measured again after the
  // first frames and once the transitions have ended, not only half-way.
  function apply(next) {
    focus.on = next;
    if (consoleEl) {
      consoleEl.classList.toggle('is-focus', next);
    }
    if (focusButton) {
      focusButton.classList.toggle('is-on', next);
      focusButton.setAttribute('aria-pressed', next ? 'true' : 'false');
    }
    if (bank) {
      bank.setAttribute('aria-hidden', next ? 'false' : 'true');
    }
    relayout();
    cancelAnimationFrame(focus.frames[0]);
    cancelAnimationFrame(focus.frames[1]);
    focus.frames[0] = requestAnimationFrame(() => {
      focus.frames[0] = 0;
      relayout();
      focus.frames[1] = requestAnimationFrame(() => {
        focus.frames[1] = 0;
        relayout();
      });
    });
    clearTimeout(focus.late);
    focus.late = setTimeout(() => {
      focus.late = 0;
      relayout();
    }, LATE_RELAYOUT_MS);
  }

  // The plate is painted on the art canvas. Its two texts stay in the
  // canvas's fallback spans, which are never laid out: only the canvas is
  // drawn, one row of characters per call, and the spans' styles give the
  // colours and the word's glow.
  const paint = art && art.getContext ? art.getContext('2d') : null;

  // Without the scope's snapshot, the art font's own advance.
  function measuredCellW() {
    if (!paint) {
      return 5;
    }
    const style = getComputedStyle(art);
    paint.font = style.fontSize + ' ' + style.fontFamily;
    const w = paint.measureText('M'.repeat(50)).width / 50;
    return w > 0 ? Math.max(3, w) : 5;
  }

  function cellOf() {
    const snap = typeof window.quorvelSnapshot === 'function' ? window.quorvelSnapshot() : null;
    if (snap && snap.cellW > 0 && snap.cellH > 0) {
      return { w: snap.cellW, h: snap.cellH, spectrum: Array.isArray(snap.spectrum) ? snap.spectrum : [] };
    }
    return { w: measuredCellW(), h: 9, spectrum: [] };
  }

  // An element's centre in the overlay's own unscaled coordinates.
  function pointIn(el) {
    if (!el) {
      return { x: overlay.offsetWidth / 2, y: overlay.offsetHeight / 2 };
    }
    const box = overlay.getBoundingClientRect();
    const sx = overlay.offsetWidth > 0 ? box.width / overlay.offsetWidth : 1;
    const sy = overlay.offsetHeight > 0 ? box.height / overlay.offsetHeight : 1;
    const r = el.getBoundingClientRect();
    return {
      x: (r.left + r.width / 2 - box.left) / (sx || 1),
      y: (r.top + r.height / 2 - box.top) / (sy || 1)
    };
  }

  // A text-shadow as the style gives it ("rgb(...) 0px 0px 12px"), or none.
  function shadowOf(text) {
    const m = /^(rgba?\([^)]*\)|#[0-9a-f]+|[a-z]+)\s+(-?[\d.]+)px\s+(-?[\d.]+)px(?:\s+([\d.]+)px)?/i.exec(text || '');
    return m ? { color: m[1], x: Number(m[2]), y: Number(m[3]), blur: Number(m[4] || 0) } : null;
  }

  function blankCanvas(w, h) {
    const canvas = document.createElement('canvas');
    canvas.width = w;
    canvas.height = h;
    return canvas;
  }

  // The plate's look, read once per run: the palette can change between runs.
  function plateLook(run) {
    const artStyle = getComputedStyle(art);
    const word = getComputedStyle(run.inside);
    return {
      font: artStyle.fontSize + ' ' + artStyle.fontFamily,
      lineH: parseFloat(artStyle.lineHeight) || 9,
      fill: getComputedStyle(overlay).getPropertyValue('--bg').trim() || '#000',
      field: getComputedStyle(run.outside).color,
      word: word.color,
      glow: shadowOf(word.textShadow)
    };
  }

  // Canvas pixels per overlay pixel: the console may be scaled to the window.
  function backingScale() {
    const box = overlay.getBoundingClientRect();
    const fit = overlay.offsetWidth > 0 ? box.width / overlay.offsetWidth : 1;
    return (fit || 1) * (window.devicePixelRatio || 1);
  }

  // A canvas context set up to write text rows in overlay pixels.
  function textContext(canvas, run, color) {
    const ctx = canvas.getContext('2d');
    ctx.setTransform(run.scale, 0, 0, run.scale, 0, 0);
    ctx.font = run.look.font;
    ctx.textBaseline = 'middle';
    ctx.fillStyle = color;
    return ctx;
  }

  // Setting text costs its shaping, about a tenth of a millisecond per row
  // in Chromium: a field is painted a batch of rows at a time, into a canvas
  // of its own that is shown once complete, for about this long in each
  // frame, or a quarter of the frame time in a view that holds fewer frames.
  const PAINT_BUDGET_MS = 4;
  const ROW_BATCH = 8;

  // A field waiting to be painted, rows in the given order.
  function fieldJob(run, canvas, text, order) {
    const ctx = canvas.getContext('2d');
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.fillStyle = run.look.fill;
    ctx.fillRect(0, 0, canvas.width, canvas.height);
    return { canvas, ctx: textContext(canvas, run, run.look.field), rows: text.split('\n'), order, done: 0 };
  }

  // At least one batch, then more while the budget lasts.
  function paintFor(job, lineH, budget) {
    const from = performance.now();
    do {
      paintRows(job, ROW_BATCH, lineH);
    } while (job.done < job.order.length && performance.now() - from < budget);
  }

  function paintRows(job, count, lineH) {
    const end = Math.min(job.order.length, job.done + count);
    for (; job.done < end; job.done += 1) {
      const r = job.order[job.done];
      const row = job.rows[r];
      if (row && row.trim()) {
        job.ctx.fillText(row, 0, (r + 0.5) * lineH);
      }
    }
  }

  // The first field is painted where it is shown: rows nearest the bloom
  // point first, every row the circle reaches before it is drawn.
  function rowsFrom(center, rows) {
    const order = [];
    for (let d = 0; order.length < rows; d += 1) {
      if (center - d >= 0 && center - d < rows) {
        order.push(center - d);
      }
      if (d > 0 && center + d >= 0 && center + d < rows) {
        order.push(center + d);
      }
    }
    return order;
  }

  // The rows within the circle's reach of the first field's centre row.
  function rowsNeeded(run, c) {
    const d = Math.ceil(c.r / run.look.lineH) + 1;
    const center = run.firstCenter;
    return Math.min(center, d) + Math.min(run.rows - 1 - center, d) + 1;
  }

  function setUpPlate(run) {
    run.w = overlay.offsetWidth;
    run.h = overlay.offsetHeight;
    run.scale = backingScale();
    const cw = Math.max(1, Math.round(run.w * run.scale));
    const ch = Math.max(1, Math.round(run.h * run.scale));
    art.width = cw;
    art.height = ch;
    run.look = plateLook(run);
    // Its layers are made on the frames that first need them: a click
    // starts the run at once.
    run.wordLayer = null;
    run.spare = null;
    run.plate = null;
    run.drawn = null;
    run.dirty = true;
  }

  function layer() {
    return blankCanvas(art.width, art.height);
  }

  // The word is small: it is painted at once, glow included.
  function paintWordLayer(run) {
    run.wordLayer = run.wordLayer || layer();
    const ctx = run.wordLayer.getContext('2d');
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.clearRect(0, 0, run.wordLayer.width, run.wordLayer.height);
    textContext(run.wordLayer, run, run.look.word);
    const glow = run.look.glow;
    if (glow) {
      // Shadows are set in canvas pixels; a CSS blur radius and shadowBlur are both twice the sigma.
      ctx.shadowColor = glow.color;
      ctx.shadowBlur = glow.blur * run.scale;
      ctx.shadowOffsetX = glow.x * run.scale;
      ctx.shadowOffsetY = glow.y * run.scale;
    }
    paintRows({ ctx, rows: run.word.split('\n'), order: [...Array(run.rows).keys()], done: 0 }, run.rows,
      run.look.lineH);
    ctx.shadowColor = 'transparent';
    run.wordStale = false;
    run.dirty = true;
  }

  function setWord(run) {
    const word = buildWord(run.mask, run.wordPhase);
    if (word !== run.word) {
      run.word = word;
      run.inside.textContent = word;
      run.wordStale = true;
    }
  }

  // The word follows the timeline on every refresh; a new field is built
  // only once the last one is shown. Once the word stands it no longer changes.
  function refreshArt(run) {
    setWord(run);
    if (!run.first && !run.job) {
      run.field = buildField(run.cols, run.rows, cellOf().spectrum, performance.now());
      run.outside.textContent = run.field;
      run.job = fieldJob(run, run.spare || layer(), run.field, [...Array(run.rows).keys()]);
    }
  }

  // A refreshed field replaces the shown one once all its rows are painted.
  function advancePainting(run) {
    const job = run.job;
    if (!job) {
      return;
    }
    paintFor(job, run.look.lineH, run.budget);
    if (job.done === job.order.length) {
      run.spare = run.plate;
      run.plate = job.canvas;
      run.job = null;
      run.dirty = true;
    }
  }

  function buildArt(run) {
    const cell = cellOf();
    run.cols = Math.max(24, Math.floor(overlay.offsetWidth / cell.w));
    run.rows = Math.max(8, Math.floor(overlay.offsetHeight / cell.h));
    run.mask = maskFor(run.cols, run.rows, cell.w, cell.h);
    run.outside = document.createElement('span');
    run.outside.className = 'shutter__outside';
    run.inside = document.createElement('span');
    run.inside.className = 'shutter__inside';
    art.replaceChildren(run.outside, run.inside);
    setUpPlate(run);
    run.field = buildField(run.cols, run.rows, cell.spectrum, performance.now());
    run.outside.textContent = run.field;
    setWord(run);
    run.firstCenter = clamp(Math.round(run.bloom.y / run.look.lineH - 0.5), 0, run.rows - 1);
    run.first = null;
    run.job = null;
  }

  // The first frame paints the first field's first rows, the second the
  // word: the run starts with a disc a few pixels wide at the bloom point.
  function startPainting(run, frame) {
    if (frame === 1) {
      run.plate = layer();
      run.first = fieldJob(run, run.plate, run.field, rowsFrom(run.firstCenter, run.rows));
    }
    if (run.wordStale && frame >= 2) {
      paintWordLayer(run);
    }
  }

  // The part of the canvas a circle touches, in canvas pixels.
  function boundsOf(c, run) {
    const s = run.scale;
    const x0 = Math.max(0, Math.floor((c.x - c.r) * s) - 1);
    const y0 = Math.max(0, Math.floor((c.y - c.r) * s) - 1);
    const x1 = Math.min(art.width, Math.ceil((c.x + c.r) * s) + 1);
    const y1 = Math.min(art.height, Math.ceil((c.y + c.r) * s) + 1);
    return x1 > x0 && y1 > y0 ? { x: x0, y: y0, w: x1 - x0, h: y1 - y0 } : null;
  }

  function coversCanvas(c, run) {
    return reach(c, run.w, run.h) <= c.r;
  }

  // One frame: the plate inside the circle, nothing outside it. Only the
  // boxes of the last circle and this one are touched, and a circle that
  // covers the whole canvas over an unchanged plate is not drawn again.
  function drawClip(run, c) {
    overlay.dataset.clip = clipText(c);
    const first = run.first;
    if (first) {
      // The first field's rows under the circle, and more as time allows.
      paintRows(first, rowsNeeded(run, c) - first.done, run.look.lineH);
      paintFor(first, run.look.lineH, run.budget);
      if (first.done === first.order.length) {
        run.first = null;
      }
      run.dirty = true;
    }
    const last = run.drawn;
    if (!run.dirty && last && coversCanvas(last, run) && coversCanvas(c, run)) {
      return;
    }
    const ctx = paint;
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    const old = last ? boundsOf(last, run) : { x: 0, y: 0, w: art.width, h: art.height };
    if (old) {
      ctx.clearRect(old.x, old.y, old.w, old.h);
    }
    const box = boundsOf(c, run);
    if (box && c.r > 0 && run.plate) {
      ctx.save();
      ctx.beginPath();
      ctx.arc(c.x * run.scale, c.y * run.scale, c.r * run.scale, 0, 2 * Math.PI);
      ctx.clip();
      ctx.drawImage(run.plate, box.x, box.y, box.w, box.h, box.x, box.y, box.w, box.h);
      if (run.wordLayer) {
        ctx.drawImage(run.wordLayer, box.x, box.y, box.w, box.h, box.x, box.y, box.w, box.h);
      }
      ctx.restore();
    }
    run.drawn = c;
    run.dirty = false;
  }

  // While the plate covers the whole console nothing of it can be seen, so it
  // is neither painted nor composited then: only laid out, its transitions
  // running on as they would. Shown again, the graph draws what waited at
  // once, in that same frame.
  function coverConsole(run, covered) {
    if (consoleEl && run.covering !== covered) {
      run.covering = covered;
      consoleEl.classList.toggle('is-covered', covered);
      if (!covered) {
        window.dispatchEvent(new Event('quorvel:uncovered'));
      }
    }
  }

  function closingNow(run) {
    return closingAnchor(run.entering, pointIn(focusButton), overlay.offsetWidth, overlay.offsetHeight);
  }

  function runShutter(entering, onCovered, done) {
    if (!overlay || !paint) {
      onCovered();
      done();
      return;
    }
    const run = planRun(entering, pointIn(focusButton), overlay.offsetWidth, overlay.offsetHeight);
    run.start = performance.now();
    run.lastRefresh = run.start;
    run.lastFrame = run.start;
    run.budget = PAINT_BUDGET_MS;
    run.frame = 0;
    run.covered = false;
    run.covering = false;
    buildArt(run);
    overlay.classList.add('is-running');
    drawClip(run, clipAt(0, run, closingNow(run)));
    const step = () => {
      const now = performance.now();
      const t = Math.min(1, (now - run.start) / run.duration);
      if (t >= FLOOD && !run.covered) {
        // The plate is whole: the layout changes underneath it.
        run.covered = true;
        onCovered();
      }
      if (t >= 1) {
        coverConsole(run, false);
        overlay.classList.remove('is-running');
        overlay.dataset.clip = 'circle(0px at 50% 50%)';
        art.replaceChildren();
        // An empty canvas holds no memory between runs.
        art.width = 0;
        art.height = 0;
        done();
        return;
      }
      // The first frame also makes the plate's layer: only its first rows then.
      run.budget = run.frame === 0 ? 0 : Math.max(PAINT_BUDGET_MS, (now - run.lastFrame) / 4);
      const interval = Math.max(1000 / 60, now - run.lastFrame);
      run.lastFrame = now;
      if (now - run.lastRefresh >= FIELD_REFRESH_MS) {
        run.lastRefresh = now;
        if (run.entering) {
          // Paced by the timeline, so the reveal reads the same at any frame rate.
          run.wordPhase = Math.min(1, t / FLOOD);
        }
        refreshArt(run);
      }
      run.frame += 1;
      startPainting(run, run.frame);
      advancePainting(run);
      const closing = closingNow(run);
      const clip = clipAt(t, run, closing);
      drawClip(run, clip);
      // The console is shown again two frames before the plate opens, so it
      // is drawn anew while still unseen.
      const ahead = clipAt(Math.min(1, t + (2 * interval) / run.duration), run, closing);
      coverConsole(run, Boolean(run.plate) && coversCanvas(clip, run) && coversCanvas(ahead, run));
      requestAnimationFrame(step);
    };
    requestAnimationFrame(step);
  }

  // Requests while a switch runs, and for 100 ms after it, are dropped.
  function setFocus(next) {
    if (focus.busy) {
      return;
    }
    focus.busy = true;
    if (reduced) {
      apply(next);
      focus.busy = false;
      return;
    }
    runShutter(next, () => apply(next), () => {
      setTimeout(() => {
        focus.busy = false;
      }, SETTLE_MS);
    });
  }

  if (focusButton) {
    focusButton.addEventListener('click', () => setFocus(!focus.on));
  }

  // Capture phase on the window: the decision is taken before any component
  // handles the key, so an open choice list is still open when asked.
  window.addEventListener('keydown', (event) => {
    if (event.key === 'Escape') {
      if (!focus.on) {
        return;
      }
      // An open choice list takes Escape first; the page cancels this event then.
      const ask = new CustomEvent('quorvel:escape', { cancelable: true });
      document.dispatchEvent(ask);
      if (!ask.defaultPrevented) {
        setFocus(false);
      }
      return;
    }
    if ((event.key === 'f' || event.key === 'F') && !event.ctrlKey && !event.metaKey) {
      const tag = event.target && event.target.tagName;
      if (tag !== 'INPUT' && tag !== 'TEXTAREA') {
        setFocus(!focus.on);
      }
    }
  }, true);

  // ---- Label scramble on buttons.

  const NOISE = '\u2591\u2592\u2593\u2502\u2524\u2571\u2572\u253c+*\u00b7:;<>[]{}=/\\#%&';
  const SCRAMBLE_MS = 620;
  const NOISE_CHURN_MS = 45;
  const scrambles = new WeakMap();
  const remembered = new WeakMap();
  const armed = new WeakSet();

  // The label's text node is rewritten in place: WebKit drops a click whose
  // pressed node left the document before the release.
  function writeLabel(el, text) {
    const node = el.firstChild;
    if (node && node === el.lastChild && node.nodeType === Node.TEXT_NODE) {
      node.data = text;
    } else {
      el.textContent = text;
    }
  }

  // Noise glyphs from fallback fonts are wider or narrower than the label's:
  // the button keeps its width while it scrambles, so its neighbours do not
  // shift under the pointer and a press and its release land on one button.
  function pinWidth(el) {
    const before = el.style.width;
    el.style.width = getComputedStyle(el).width;
    return before;
  }

  function finish(el, run) {
    cancelAnimationFrame(run.frame);
    scrambles.delete(el);
    el.style.width = run.width;
  }

  function cancel(el) {
    const run = el && scrambles.get(el);
    if (run) {
      finish(el, run);
    }
  }

  function scramble(el, text) {
    if (reduced || !el || !text) {
      return;
    }
    cancel(el);
    const n = text.length;
    const run = {
      text,
      settleAt: Array.from(text, (ch, i) => (n > 1 ? (i / (n - 1)) * SCRAMBLE_MS * 0.82 : 0) + Math.random() * 55),
      noise: Array.from(text, () => ' '),
      start: performance.now(),
      lastChurn: -Infinity,
      written: null,
      frame: 0,
      width: pinWidth(el)
    };
    scrambles.set(el, run);
    const step = () => {
      // A label the page rewrote meanwhile is the page's: leave it alone.
      if (run.written !== null && el.textContent !== run.written) {
        finish(el, run);
        return;
      }
      const now = performance.now();
      if (now - run.lastChurn >= NOISE_CHURN_MS) {
        run.lastChurn = now;
        for (let i = 0; i < n; i += 1) {
          run.noise[i] = NOISE[Math.floor(Math.random() * NOISE.length)];
        }
      }
      const elapsed = now - run.start;
      let label = '';
      let unsettled = false;
      for (let i = 0; i < n; i += 1) {
        const ch = text[i];
        if (ch === ' ' || elapsed >= run.settleAt[i]) {
          label += ch;
        } else {
          label += run.noise[i];
          unsettled = true;
        }
      }
      if (!unsettled) {
        finish(el, run);
        writeLabel(el, text);
        return;
      }
      writeLabel(el, label);
      run.written = label;
      run.frame = requestAnimationFrame(step);
    };
    step();
  }

  function onButtonEnter(event) {
    const button = event.currentTarget;
    // Labels only: a button holding elements would lose them.
    if (button.firstElementChild) {
      return;
    }
    const label = button.textContent.trim();
    if (label.length < 2) {
      return;
    }
    remembered.set(button, label);
    scramble(button, label);
  }

  function arm(el) {
    if (!armed.has(el)) {
      armed.add(el);
      el.addEventListener('pointerenter', onButtonEnter);
    }
  }

  function armWithin(node) {
    if (node.nodeType !== Node.ELEMENT_NODE) {
      return;
    }
    if (node.matches('.btn')) {
      arm(node);
    }
    for (const el of node.querySelectorAll('.btn')) {
      arm(el);
    }
  }

  // Leaving a button half-way gives its label back at once.
  document.addEventListener('pointerleave', (event) => {
    const el = event.target;
    const run = el && scrambles.get(el);
    if (!run) {
      return;
    }
    cancel(el);
    if (run.written === null || el.textContent === run.written) {
      writeLabel(el, remembered.get(el) || run.text);
    }
  }, true);

  // ---- Type-on of panel titles.

  const TYPE_MS_PER_CHAR = 42;
  const TYPE_MAX_MS = 900;
  const typed = new WeakSet();

  function typeOn(el, text) {
    if (reduced || !el || !text || typed.has(el)) {
      return;
    }
    typed.add(el);
    const n = text.length;
    const budget = Math.min(TYPE_MAX_MS, n * TYPE_MS_PER_CHAR);
    const start = performance.now();
    el.style.minWidth = '0';
    el.textContent = '';
    const step = () => {
      const t = Math.min(1, (performance.now() - start) / Math.max(1, budget));
      if (t >= 1) {
        el.textContent = text;
        return;
      }
      el.textContent = text.slice(0, Math.round(t * n));
      requestAnimationFrame(step);
    };
    requestAnimationFrame(step);
  }

  function watchHeadings() {
    for (const title of document.querySelectorAll('.panel__title:not([data-typed])')) {
      title.setAttribute('data-typed', '1');
      typeOn(title, title.textContent.trim());
    }
  }

  window.quorvelMotion = {
    scramble,
    typeOn,
    cancel,
    watchHeadings,
    reduced,
    // The shutter's pure geometry and art, for its tests and its benchmark.
    shutter: { FLOOD, planRun, closingAnchor, clipAt, reach, holdAtFor, maskFor, buildWord, buildField }
  };

  function start() {
    // Only buttons scramble: a field's value can be rewritten by the engine
    // at any moment and a running scramble would write stale noise over it.
    if (!reduced) {
      for (const el of document.querySelectorAll('.btn')) {
        arm(el);
      }
      new MutationObserver((records) => {
        for (const record of records) {
          record.addedNodes.forEach(armWithin);
        }
      }).observe(document.body, { childList: true, subtree: true });
    }
    watchHeadings();
  }

  if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', start, { once: true });
  } else {
    start();
  }
})();
