'use strict';

// What the shutter benchmarks serve and feed: the page's files as a revision
// holds them, a stand-in for the scope's snapshot, and an engine that pushes
// 24 bands once and a moving spectrum 20 times a second.
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { stateFor } = require('./graph-state.js');

const ROOT = path.resolve(__dirname, '..', '..');

// The console's script joined from a revision's web/console/.
function joinRevision(rev) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvel-rev-'));
  execFileSync('sh', ['-c', 'git -C "$1" archive "$2" web/console | tar -x -C "$3"', 'sh', ROOT, rev, dir]);
  const out = path.join(dir, 'main.js');
  execFileSync('cmake', ['-DLIST=' + path.join(dir, 'web', 'console', 'order.txt'), '-DOUT=' + out,
    '-P', path.join(ROOT, 'cmake', 'JoinScripts.cmake')]);
  return fs.readFileSync(out, 'latin1');
}

// The page's files as a revision holds them, served in place of the tree's.
async function serveRevision(page, rev) {
  const file = (name) => execFileSync('git', ['-C', ROOT, 'show', rev + ':web/' + name], { encoding: 'latin1' });
  const bodies = { js: file('motion.js'), css: file('style.css'), html: file('index.html'), main: joinRevision(rev) };
  await page.route('**/motion.js', (route) => route.fulfill({ contentType: 'text/javascript', body: bodies.js }));
  await page.route('**/main.js', (route) => route.fulfill({ contentType: 'text/javascript', body: bodies.main }));
  await page.route('**/style.css', (route) => route.fulfill({ contentType: 'text/css', body: bodies.css }));
  await page.route(/\/$/, (route) => route.fulfill({ contentType: 'text/html', body: bodies.html }));
}

// A moving spectrum with partials, for a page whose scope has not drawn one.
function syntheticSnapshot() {
  if (typeof window.quorvelSnapshot !== 'function') {
    window.quorvelSnapshot = () => {
      const t = performance.now() / 1000;
      const spectrum = Array.from({ length: 240 }, (_, i) => {
        const slope = 0.85 - (i / 240) * 0.5;
        const partial = i % 24 < 2 ? 0.12 : 0;
        return Math.max(0, Math.min(1, slope + partial + 0.05 * Math.sin(i * 0.2 + t * 3)));
      });
      return { cellW: 4.8, cellH: 9, spectrum };
    };
  }
}

// Runs in the page (serialised with its state): once loaded, one state push
// with 24 bands, then a telemetry message every 50 ms.
function engineFeed(state) {
  window.addEventListener('load', () => {
    window.__mock.inject('state', state);
    let step = 0;
    const spectrum = () => Array.from({ length: 512 }, (_, j) => {
      const f = 20 * Math.pow(1000, j / 511);
      let db = -30 - 6 * Math.log10(f / 20) + 3 * Math.sin(j * 0.7 + step);
      for (const p of [55, 110, 220, 440, 1320, 3520]) {
        db = Math.max(db, -6 - 5 * Math.log2(p / 55) - 60 * Math.abs(Math.log2(f / p)));
      }
      return db;
    });
    setInterval(() => {
      // Pages compared in one browser take turns: only the one in front is fed.
      if (document.visibilityState !== 'visible') {
        return;
      }
      step += 1;
      const payload = spectrum();
      window.__mock.inject('telemetry', { pre: payload, post: payload, inPeakDb: -6, outPeakDb: -7 });
    }, 50);
  });
}

const feedScript = { content: '(' + engineFeed.toString() + ')(' + JSON.stringify(stateFor(0)) + ');' };

module.exports = { serveRevision, syntheticSnapshot, feedScript };
