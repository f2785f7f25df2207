// Choice fields: the parameters they drive, their texts and keys. Each list
// is in the processor's choice order, so an option's position is its value.
const TYPE_OPTIONS = ['Bell', 'Low Shelf', 'Low Cut', 'High Shelf', 'High Cut', 'Notch', 'Band Pass', 'Tilt Shelf',
  'Flat Tilt', 'All Pass'];
const PLACEMENT_OPTIONS = ['Stereo', 'Left', 'Right', 'Mid', 'Side'];
const SLOPE_OPTIONS = ['1.5', '3', '4.5', '6', '12', '18', '24', '30', '36', '42', '48', '60', '72', '96', 'BW'];
const SAT_STYLE_OPTIONS = ['Tape', 'Tube', 'Fold'];
const RANGE_OPTIONS = ['3 dB', '6 dB', '12 dB', '30 dB'];
const FFT_OPTIONS = ['Low', 'Medium', 'High', 'Maximum'];
const SPEED_OPTIONS = ['Slow', 'Medium', 'Fast'];

// A global field names its parameter; a band field its suffix. The slope
// parameter's choice 0 has no option here, hence the offset.
const FIELD_PARAMS = {
  RANGE: { param: 'displayRange', list: RANGE_OPTIONS, offset: 0 },
  FFT: { param: 'analyzerRes', list: FFT_OPTIONS, offset: 0 },
  SPEED: { param: 'analyzerSpeed', list: SPEED_OPTIONS, offset: 0 },
  TYPE: { suffix: 'type', list: TYPE_OPTIONS, offset: 0 },
  ROUTE: { suffix: 'placement', list: PLACEMENT_OPTIONS, offset: 0 },
  SLOPE: { suffix: 'slope', list: SLOPE_OPTIONS, offset: 1 },
  'SAT.STYLE': { suffix: 'satstyle', list: SAT_STYLE_OPTIONS, offset: 0 }
};

Object.assign(app, {
  FIELD_PARAMS, TYPE_OPTIONS, PLACEMENT_OPTIONS, SLOPE_OPTIONS, SAT_STYLE_OPTIONS, RANGE_OPTIONS, FFT_OPTIONS,
  SPEED_OPTIONS
});

function trimmedText(el) {
  return el ? el.textContent.trim() : '';
}

function fieldLabel(field) {
  const own = trimmedText(field.querySelector('.field__label'));
  if (own) {
    return own;
  }
  const group = field.closest('.cmd-field');
  return group ? trimmedText(group.querySelector('.mono-label')) : '';
}

// Each field's value element and the text it shows, found and read once:
// only show() writes it, and state pushes ask for it twenty times a second.
function shownText(field) {
  return field._shown;
}

function show(field, text) {
  if (field._value) {
    app.writeText(field._value, text);
    field._shown = text;
  }
}

const allFields = Array.from(document.querySelectorAll('.field'));
const fieldsByLabel = new Map();
for (const field of allFields) {
  field._value = field.querySelector('.field__value');
  field._shown = field._value ? field._value.textContent : '';
  const label = fieldLabel(field);
  if (!fieldsByLabel.has(label)) {
    fieldsByLabel.set(label, field);
  }
  field.setAttribute('role', 'combobox');
  field.setAttribute('aria-haspopup', 'listbox');
  field.setAttribute('aria-expanded', 'false');
  // The label beside a group's field is a separate element, so name it here.
  if (label && !field.hasAttribute('aria-label')) {
    field.setAttribute('aria-label', label);
  }
}

// The band is the one selected when the choice is made, not when the list
// opened: the selection can move while the list is up.
function paramId(entry) {
  if (entry.param) {
    return entry.param;
  }
  const selected = Number(app.engine.selected);
  return 'b' + (Number.isFinite(selected) ? selected : 0) + '_' + entry.suffix;
}

app.applyField = function (field, next) {
  const entry = field ? FIELD_PARAMS[fieldLabel(field)] : undefined;
  if (!entry || next === undefined || next === null) {
    return;
  }
  const text = String(next);
  if (shownText(field) === text) {
    return;
  }
  show(field, text);
  const index = entry.list.indexOf(text);
  if (index >= 0) {
    app.send('param', { id: paramId(entry), value: index + entry.offset });
  }
};

app.setField = function (label, text) {
  const field = fieldsByLabel.get(label);
  if (!field || text === undefined || text === null) {
    return;
  }
  const shown = String(text);
  if (shownText(field) !== shown) {
    show(field, shown);
  }
};

function openFieldMenu(field) {
  const entry = FIELD_PARAMS[fieldLabel(field)];
  if (!entry) {
    return;
  }
  app.openChoiceMenu({
    anchor: field,
    list: entry.list,
    current: shownText(field),
    label: fieldLabel(field),
    onPick: (text) => app.applyField(field, text)
  });
}

const OPENING_KEYS = ['Enter', ' ', 'ArrowDown', 'ArrowUp'];

for (const field of allFields) {
  // A click on a field is not a click elsewhere: it toggles its own list.
  field.addEventListener('click', (event) => {
    event.stopPropagation();
    if (field.classList.contains('is-open')) {
      app.closeMenu(false);
    } else {
      openFieldMenu(field);
    }
  });
  // While a list is open the menu takes the keys first and marks them done.
  field.addEventListener('keydown', (event) => {
    if (event.defaultPrevented || app.menuOpen() || !OPENING_KEYS.includes(event.key)) {
      return;
    }
    event.preventDefault();
    openFieldMenu(field);
  });
}
