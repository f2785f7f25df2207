// The spectrum scope's text layers: pure functions of the spectrum and the grid.
