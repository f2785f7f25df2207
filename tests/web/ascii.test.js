'use strict';
// JUCE's Linux web view decodes the served page as windows-1252 whatever it
// declares, so the page's files stay ASCII (entities and escapes instead).
const { test } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');

const webDir = path.join(__dirname, '..', '..', 'web');

test('every page file is plain ASCII', () => {
  const files = fs.readdirSync(webDir).filter((name) => /\.(html|css|js)$/.test(name))
    .concat(fs.readdirSync(path.join(webDir, 'console')).map((name) => path.join('console', name)));
  assert.ok(files.length >= 5);
  for (const name of files) {
    const bytes = fs.readFileSync(path.join(webDir, name));
    const offending = bytes.findIndex((b) => b > 0x7f);
    assert.strictEqual(offending, -1, `${name} has a non-ASCII byte at offset ${offending}`);
  }
});
