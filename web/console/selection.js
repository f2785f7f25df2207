// The selected band and the in-use test.
