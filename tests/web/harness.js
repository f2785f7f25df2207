'use strict';

// Serves the page to Debian's headless Chromium and stands in for the
// editor's backend object, recording what the page emits.
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const { chromium } = require('playwright-core');

const ROOT = path.resolve(__dirname, '..', '..');
const WEB_DIR = path.join(ROOT, 'web');
const FONT_DIR = process.env.QUORVEL_FONT_DIR || path.join(ROOT, '.cache', 'fonts');
const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';

// The served /main.js is the build's own join of web/console/.
function joinMainScript() {
  const out = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'quorvel-page-')), 'main.js');
  execFileSync('cmake', ['-DLIST=' + path.join(WEB_DIR, 'console', 'order.txt'), '-DOUT=' + out,
    '-P', path.join(ROOT, 'cmake', 'JoinScripts.cmake')]);
  return out;
}

const TYPES = { '.html': 'text/html', '.css': 'text/css', '.js': 'text/javascript', '.ttf': 'font/ttf' };

function startServer() {
  const mainScript = joinMainScript();
  const server = http.createServer((request, response) => {
    const name = new URL(request.url, 'http://127.0.0.1').pathname;
    const file = name === '/' ? path.join(WEB_DIR, 'index.html')
      : name === '/main.js' ? mainScript
      : name.startsWith('/fonts/') ? path.join(FONT_DIR, path.basename(name))
        : path.join(WEB_DIR, path.basename(name));
    fs.readFile(file, (error, data) => {
      if (error) {
        response.writeHead(404).end();
        return;
      }
      response.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream' });
      response.end(data);
    });
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => resolve(server));
  });
}

function launchBrowser() {
  const root = process.getuid?.() === 0;
  const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync'];
  if (root) {
    args.push('--no-sandbox');
  }
  return chromium.launch({ executablePath: CHROMIUM, headless: true, chromiumSandbox: !root, args });
}

// Runs in the page before any of its scripts. The log keeps listener
// registrations and emitted events in one sequence, so order can be checked.
function installMockBackend() {
  const listeners = new Map();
  const log = [];
  window.__mock = {
    log,
    emitted: (name) => log.filter((entry) => entry.kind === 'emit' && (!name || entry.name === name)),
    inject(name, payload) {
      for (const handler of listeners.get(name) || []) {
        handler(payload);
      }
    },
    clear() {
      log.length = 0;
    }
  };
  window.__JUCE__ = {
    backend: {
      addEventListener(name, handler) {
        log.push({ kind: 'listen', name });
        if (!listeners.has(name)) {
          listeners.set(name, []);
        }
        listeners.get(name).push(handler);
        return [name, listeners.get(name).length - 1];
      },
      emitEvent(name, payload) {
        const engine = window.quorvel;
        log.push({
          kind: 'emit',
          name,
          payload: JSON.parse(JSON.stringify(payload)),
          engineReady: Boolean(engine && typeof engine.setEncoder === 'function'
            && typeof engine.setFader === 'function' && typeof engine.setToggle === 'function')
        });
      }
    }
  };
}

class PageSession {
  async start() {
    this.server = await startServer();
    this.browser = await launchBrowser();
    this.base = 'http://127.0.0.1:' + this.server.address().port;
  }

  // A fresh context per page: no storage or state carries over.
  // `early`: [function, argument] run in the page after the mock backend and
  // before the page's own scripts.
  async open({ backend = true, query = '', viewport = { width: 1200, height: 940 }, reducedMotion, early } = {}) {
    const context = await this.browser.newContext({ viewport, reducedMotion });
    const page = await context.newPage();
    page.consoleErrors = [];
    page.pageErrors = [];
    page.on('console', (message) => {
      // The browser asks for a favicon the console does not have.
      if (message.type() === 'error' && !message.location().url.endsWith('/favicon.ico')) {
        page.consoleErrors.push(message.text());
      }
    });
    page.on('pageerror', (error) => page.pageErrors.push(String(error)));
    if (backend) {
      await page.addInitScript(installMockBackend);
    }
    if (early) {
      await page.addInitScript(...early);
    }
    await page.goto(this.base + '/' + query);
    return page;
  }

  async stop() {
    await this.browser?.close();
    await new Promise((resolve) => (this.server ? this.server.close(resolve) : resolve()));
  }
}

module.exports = { PageSession, joinMainScript };
