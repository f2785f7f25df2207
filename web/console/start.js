// Start-up, after every component has bound itself: the palette and the fit,
// once more two frames later (the embedded view can report a stale width on
// its first frame).
app.applyTheme(app.initialTheme());
app.fitToWindow();
requestAnimationFrame(() => requestAnimationFrame(app.fitToWindow));
// The listing shows its empty line and the graph its flat 0 dB line until the
// first state arrives.
app.renderSlots();
app.redrawGraph();
