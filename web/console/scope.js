// The spectrum scope: the character grid, telemetry frames, quorvelSnapshot.
