// Dials: ticks, painting, easing, drags, wheel and keys.
