// The response graph: grid, axes, curve and band nodes with their gestures.
