// BAND SLOTS: the bands in use, six to a page, with the pager and the keys
// that walk them.
const ROWS_PER_PAGE = 6;
const EMPTY_TEXT = 'click the graph to add a band';
const rowsHost = document.querySelector('[data-slot-rows]');
const rangeText = document.querySelector('[data-slots-range]');
const totalText = document.querySelector('[data-slots-total]');
const footText = document.querySelector('[data-slots-allocated]');
const listing = document.querySelector('.listing');
const prevButton = document.querySelector('[data-page-prev]');
const nextButton = document.querySelector('[data-page-next]');

let currentPage = 0;
let shownShape = '';

const two = (n) => String(n).padStart(2, '0');
const fixed = (value, digits) => (Number.isFinite(value) ? value.toFixed(digits) : '--');

function freqText(freq) {
  if (!Number.isFinite(freq)) {
    return '-- Hz';
  }
  return freq >= 1000 ? (freq / 1000).toFixed(2) + ' kHz' : freq.toFixed(2) + ' Hz';
}

function gainText(gain) {
  if (!Number.isFinite(gain)) {
    return '-- dB';
  }
  return (gain >= 0 ? '+' : '-') + Math.abs(gain).toFixed(2) + ' dB';
}

function pageCount(count) {
  return Math.max(1, Math.ceil(count / ROWS_PER_PAGE));
}

function cell(name, text) {
  const span = document.createElement('span');
  span.className = 'slot__' + name;
  span.textContent = text;
  return span;
}

// A row's index, selection, switch and six texts.
function rowData(band, index, selected) {
  return [index, selected, band.enabled === true, two(index + 1), String(band.type ?? '').toUpperCase(),
    freqText(band.freq), gainText(band.gain), fixed(band.q, 3), band.enabled === true ? 'ON' : 'OFF'];
}

function rowFor([index, selected, enabled, ...texts]) {
  const row = document.createElement('button');
  row.type = 'button';
  row.className = 'slot';
  row.setAttribute('role', 'option');
  row.setAttribute('data-slot', '');
  row.setAttribute('data-index', String(index));
  row.setAttribute('aria-selected', selected ? 'true' : 'false');
  row.classList.toggle('is-selected', selected);
  row.classList.toggle('is-off', !enabled);
  row.append(...['no', 'type', 'freq', 'gain', 'q', 'state'].map((name, i) => cell(name, texts[i])));
  row._shown = { enabled, texts };
  if (selected) {
    const caret = document.createElement('span');
    caret.className = 'slot__caret';
    caret.setAttribute('aria-hidden', 'true');
    row.append(caret);
  }
  return row;
}

// What a row shows is kept beside it, so an unchanged row is not read from
// the page at all.
function updateRow(row, [, , enabled, ...texts]) {
  const shown = row._shown;
  if (shown.enabled !== enabled) {
    row.classList.toggle('is-off', !enabled);
    shown.enabled = enabled;
  }
  for (let i = 0; i < texts.length; i += 1) {
    if (shown.texts[i] !== texts[i]) {
      app.writeText(row.children[i], texts[i]);
      shown.texts[i] = texts[i];
    }
  }
}

app.renderSlots = function () {
  if (!rowsHost) {
    return;
  }
  const bands = app.occupiedBands();
  const count = bands.length;
  currentPage = Math.min(Math.max(currentPage, 0), pageCount(count) - 1);
  if (count === 0) {
    shownShape = '';
    const shown = rowsHost.children.length === 1 && rowsHost.firstElementChild.classList.contains('slot--empty');
    if (!shown) {
      const empty = document.createElement('div');
      empty.className = 'slot--empty';
      empty.setAttribute('role', 'presentation');
      empty.textContent = EMPTY_TEXT;
      rowsHost.replaceChildren(empty);
    }
    app.writeKeptText(rangeText, '00-00');
    app.writeKeptText(totalText, '00');
    app.writeKeptText(footText, '00 / 00 ACTIVE');
    return;
  }
  const from = currentPage * ROWS_PER_PAGE;
  const to = Math.min(count, from + ROWS_PER_PAGE);
  const selected = app.selectedIndex();
  const rows = [];
  for (let p = from; p < to; p += 1) {
    const index = app.bandIndex(bands[p]);
    rows.push(rowData(bands[p], index, index === selected));
  }
  // The same bands with the same selection keep their rows, and with them
  // the keyboard focus on one of them; only changed texts are written.
  const shape = rows.map((row) => row[0] + (row[1] ? '*' : '')).join(',');
  if (shape === shownShape && rowsHost.children.length === rows.length) {
    rows.forEach((row, r) => updateRow(rowsHost.children[r], row));
  } else {
    shownShape = shape;
    rowsHost.replaceChildren(...rows.map(rowFor));
  }
  const enabled = bands.filter((band) => band.enabled === true).length;
  app.writeKeptText(rangeText, two(from + 1) + '-' + two(to));
  app.writeKeptText(totalText, two(count));
  app.writeKeptText(footText, two(enabled) + ' / ' + two(count) + ' ACTIVE');
};

// Turns to the page that lists the band, when it is listed.
app.showSlotOf = function (index) {
  const position = app.occupiedBands().findIndex((band) => app.bandIndex(band) === index);
  if (position >= 0) {
    currentPage = Math.floor(position / ROWS_PER_PAGE);
  }
};

function turnPage(step) {
  const pages = pageCount(app.occupiedBands().length);
  currentPage = (((currentPage + step) % pages) + pages) % pages;
  app.renderSlots();
}

if (prevButton) {
  prevButton.addEventListener('click', () => turnPage(-1));
}
if (nextButton) {
  nextButton.addEventListener('click', () => turnPage(1));
}

if (rowsHost) {
  rowsHost.addEventListener('click', (event) => {
    const row = event.target instanceof Element ? event.target.closest('[data-slot]') : null;
    if (row) {
      app.selectBand(Number(row.getAttribute('data-index')));
    }
  });
}

// The arrows walk the bands in use, not all 24, wrapping at both ends.
if (listing) {
  listing.addEventListener('keydown', (event) => {
    if (event.key !== 'ArrowDown' && event.key !== 'ArrowUp') {
      return;
    }
    const bands = app.occupiedBands();
    if (bands.length === 0) {
      return;
    }
    const step = event.key === 'ArrowDown' ? 1 : -1;
    const position = bands.findIndex((band) => app.bandIndex(band) === app.selectedIndex());
    let next;
    if (position >= 0) {
      next = (position + step + bands.length) % bands.length;
    } else {
      next = step > 0 ? 0 : bands.length - 1;
    }
    event.preventDefault();
    const index = app.bandIndex(bands[next]);
    app.selectBand(index);
    const row = rowsHost.querySelector('[data-slot][data-index="' + index + '"]');
    if (row) {
      row.focus();
    }
  });
}
