// Value and unit texts of dials and faders.
app.format = function (unit, value) {
  switch (unit) {
    case 'Hz':
      return value >= 1000 ? { value: (value / 1000).toFixed(2), unit: 'kHz' } : { value: value.toFixed(2), unit: 'Hz' };
    case 'Q':
      return { value: value.toFixed(3), unit: 'Q' };
    case 'dB':
      return { value: value.toFixed(2), unit: 'dB' };
    case '%':
      return { value: value.toFixed(1), unit: '%' };
    case 'pan':
      return { value: (value < 0 ? '-' : '+') + Math.abs(value).toFixed(2), unit: '' };
    default:
      return { value: value.toFixed(2), unit: unit === null || unit === undefined ? '' : String(unit) };
  }
};
