// The input and output level meters.
