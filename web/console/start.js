// Start-up, after every component has bound itself: the palette and the fit,
// once more two frames later (the embedded view can report a stale width on
// its first frame); then the dials and faders paint their markup values,
// announcing nothing.
app.applyTheme(app.initialTheme());
app.fitToWindow();
requestAnimationFrame(() => requestAnimationFrame(app.fitToWindow));
for (const enc of document.querySelectorAll('[data-enc]')) {
  app.initEncoder(enc);
}
for (const fader of document.querySelectorAll('[data-fader]')) {
  app.initFader(fader);
}

// Escape leaves focus mode (motion.js) unless an open choice list takes it:
// motion.js asks with this cancelable event before leaving.
document.addEventListener('quorvel:escape', (event) => {
  if (app.menuOpen && app.menuOpen()) {
    event.preventDefault();
  }
});

// The listing shows its empty line and the graph its flat 0 dB line until the
// first state arrives.
app.renderSlots();
app.redrawGraph();

// The bridge says it is ready before this script runs, so on a busy machine
// the first state can arrive while nothing of the console listens yet; the
// next one only comes when something changes. Take up what is already there.
if (app.engine.bands.length > 0) {
  document.dispatchEvent(new CustomEvent('engine:state', { detail: app.engine }));
}
