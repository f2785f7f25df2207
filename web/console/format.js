// Value and unit texts of dials and faders.
