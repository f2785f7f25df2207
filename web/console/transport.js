// INIT with its confirmation, undo and redo, the A/B banks.
