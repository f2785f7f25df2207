// The graph's frequency and dB mapping, grid and monotone curve path: pure functions.
