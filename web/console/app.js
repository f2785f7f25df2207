// The console object: the engine (window.quorvel from bridge.js, or a stand-in
// with empty lists and do-nothing operations in a plain browser), the one way
// to send a message, and the operations the components call on each other.
// Each component file adds its own members; a member is called only after
// start.js has run, so load order within the join only matters for listeners.
//   format.js     app.format (unit, value)
//   controls.js   app.controlRange (el), app.controlValue (el), app.quantise (range, next), app.clampTo, app.gestureBase,
//                 app.linearRatio, app.writeAria, app.writeText, app.writeKeptText, app.writeAttribute, app.arrowDirection: what dials
//                 and faders share, and the writes that skip unchanged values
//   theme.js      app.applyTheme (name)
//   fit.js        app.fitToWindow ()
//   dials.js      app.initEncoder (el), app.snapEncoder (el)
//   faders.js     app.initFader (el)
//   menu.js       app.openChoiceMenu ({ anchor, rect, list, current, label, onPick, focusIndex }), app.closeMenu (returnFocus), app.menuOpen ()
//   switches.js   app.paintSolo (index), app.markBank (slot, in transport.js)
//   fields.js     app.setField (label, text), app.applyField (field, next), app.FIELD_PARAMS and the option
//                 lists (app.TYPE_OPTIONS, PLACEMENT_OPTIONS, SLOPE_OPTIONS, SAT_STYLE_OPTIONS, RANGE_OPTIONS,
//                 FFT_OPTIONS, SPEED_OPTIONS)
//   selection.js  app.selectBand (index), app.adoptSelection (index), app.bandInUse (band), app.occupiedBands (),
//                 app.selectedIndex (), app.bandList (), app.bandIndex (band), app.bandRecord (index), app.announceSelection ()
//   listing.js    app.renderSlots (), app.showSlotOf (index)
//   graph-map.js  app.graphMap (the frequency and dB mapping the scope shares)
//   graph.js      app.redrawGraph (), app.slotSize () (the slot's layout size as last measured), app.addBandAt (event)
//   scope.js      app.measure ([size]) (no size: probe the cell and read the slot), app.renderSpectrum ()
//   sync.js       app.syncReadouts ()
const stubEngine = {
  bands: [],
  curve: [],
  spectrumPre: [],
  spectrumPost: [],
  globals: {},
  selected: 0,
  soloBand: -1,
  setEncoder() {},
  setFader() {},
  setToggle() {}
};
const backend = window.__JUCE__ && window.__JUCE__.backend;

app.engine = window.quorvel || stubEngine;
app.hasBackend = Boolean(backend && window.quorvel);

// Messages the page sends directly; without the editor's backend nothing goes.
app.send = function (name, payload) {
  if (app.hasBackend) {
    backend.emitEvent(name, payload);
  }
};

app.reducedMotion = Boolean(window.matchMedia && window.matchMedia('(prefers-reduced-motion: reduce)').matches);
