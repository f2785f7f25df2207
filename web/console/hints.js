// Hints: one element, shown after a delay above or below a control.
