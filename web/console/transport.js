// INIT with its confirmation, undo and redo, the A/B banks.
// INIT overwrites all 24 bands, so it needs a second press within the window.
const INIT_CONFIRM_MS = 2600;
const initButton = document.querySelector('[data-init]');
let initTimer = null;

function setInitLabel(text) {
  // A running label animation would otherwise restore the old text.
  if (window.quorvelMotion) {
    window.quorvelMotion.cancel(initButton);
  }
  initButton.textContent = text;
}

function endConfirming() {
  clearTimeout(initTimer);
  initTimer = null;
  initButton.classList.remove('is-confirming');
  setInitLabel('INIT');
}

if (initButton) {
  initButton.addEventListener('click', () => {
    if (initTimer !== null) {
      endConfirming();
      app.send('init', {});
      return;
    }
    initButton.classList.add('is-confirming');
    setInitLabel('SURE?');
    initTimer = setTimeout(endConfirming, INIT_CONFIRM_MS);
  });
}

for (const [selector, name] of [['[data-undo]', 'undo'], ['[data-redo]', 'redo']]) {
  const button = document.querySelector(selector);
  if (button) {
    button.addEventListener('click', () => app.send(name, {}));
  }
}

const bankButtons = Array.from(document.querySelectorAll('[data-ab]'));

app.markBank = function (slot) {
  const lit = slot === 1 ? 'b' : 'a';
  for (const button of bankButtons) {
    const on = button.getAttribute('data-ab') === lit;
    button.classList.toggle('is-on', on);
    app.writeAttribute(button, 'aria-pressed', on ? 'true' : 'false');
  }
};

// A press lights its bank at once; the processor's report relights both on
// the next state push.
for (const button of bankButtons) {
  button.addEventListener('click', () => {
    const slot = button.getAttribute('data-ab') === 'b' ? 'b' : 'a';
    app.markBank(slot === 'b' ? 1 : 0);
    app.send('ab', { slot });
  });
}
app.markBank(0);
