// Faders: painting, drags that jump to the pointer, wheel and keys.
