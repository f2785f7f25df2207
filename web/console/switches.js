// Two-state switches: a click flips the lamp; the bridge, later in the
// bubbling order, reads it and sends the value.
for (const button of document.querySelectorAll('[data-toggle]')) {
  button.setAttribute('aria-pressed', button.classList.contains('is-on') ? 'true' : 'false');
  button.addEventListener('click', () => {
    const on = !button.classList.contains('is-on');
    button.classList.toggle('is-on', on);
    button.setAttribute('aria-pressed', on ? 'true' : 'false');
  });
}

// The solo button follows the processor's report: a press only asks, and the
// lamp changes with the next state push.
const SOLO_TEXTS = {
  on: { label: 'SOLO ON', aria: 'Stop soloing the selected band',
    tip: '\u0432\u0435\u0440\u043d\u0443\u0442\u044c \u0432\u0441\u0435 \u043f\u043e\u043b\u043e\u0441\u044b '
      + '\u0432 \u043c\u0438\u043a\u0441' },
  elsewhere: { label: 'SOLO', aria: 'Solo the selected band',
    tip: '\u0441\u0435\u0439\u0447\u0430\u0441 \u0441\u043e\u043b\u043e \u043d\u0430 \u043f\u043e\u043b\u043e\u0441\u0435 ',
    tipEnd: ' \u2014 \u043d\u0430\u0436\u043c\u0438\u0442\u0435, \u0447\u0442\u043e\u0431\u044b '
      + '\u043f\u0435\u0440\u0435\u043a\u043b\u044e\u0447\u0438\u0442\u044c \u0441\u043e\u043b\u043e '
      + '\u043d\u0430 \u044d\u0442\u0443' },
  none: { label: 'SOLO', aria: 'Solo the selected band',
    tip: '\u0441\u043b\u044b\u0448\u043d\u043e \u0442\u043e\u043b\u044c\u043a\u043e \u044d\u0442\u0443 '
      + '\u043f\u043e\u043b\u043e\u0441\u0443; \u043d\u0430\u0436\u043c\u0438\u0442\u0435 \u0435\u0449\u0451 '
      + '\u0440\u0430\u0437, \u0447\u0442\u043e\u0431\u044b \u0432\u0435\u0440\u043d\u0443\u0442\u044c '
      + '\u0432\u0441\u0435' }
};
const soloButton = document.querySelector('[data-solo]');
let soloIndex = -1;

function selectedBand() {
  const selected = Number(app.engine.selected);
  return Number.isFinite(selected) ? selected : 0;
}

app.paintSolo = function (index) {
  // The processor only ever reports a band index or -1.
  soloIndex = Number.isInteger(index) && index >= 0 && index < 24 ? index : -1;
  if (!soloButton) {
    return;
  }
  const on = soloIndex >= 0 && soloIndex === selectedBand();
  const texts = on ? SOLO_TEXTS.on : soloIndex >= 0 ? SOLO_TEXTS.elsewhere : SOLO_TEXTS.none;
  const tip = texts.tipEnd ? texts.tip + String(soloIndex + 1).padStart(2, '0') + texts.tipEnd : texts.tip;
  soloButton.classList.toggle('is-on', on);
  app.writeAttribute(soloButton, 'aria-pressed', on ? 'true' : 'false');
  app.writeAttribute(soloButton, 'aria-label', texts.aria);
  app.writeAttribute(soloButton, 'data-tip', tip);
  // Rewritten only on change: every state push repaints, and a label
  // animation must not be cut short for nothing.
  if (soloButton.textContent !== texts.label) {
    if (window.quorvelMotion) {
      window.quorvelMotion.cancel(soloButton);
    }
    soloButton.textContent = texts.label;
  }
};

if (soloButton) {
  soloButton.addEventListener('click', () => {
    const selected = selectedBand();
    app.send('solo', { index: soloIndex >= 0 && soloIndex === selected ? -1 : selected });
  });
}
app.paintSolo(app.engine.soloBand);
