// The one choice list: placement, highlight, scrolling, picking and dismissal.
// Fields and the graph's nodes both open it; at most one is up at a time.
const MENU_MAX_H = 260;
const MENU_MIN_W = 132;
const MENU_EDGE = 6;
const MENU_GAP = 4;
const MENU_ID = 'quorvel-menu';

// The open list: { anchor, menu, options, onPick, active }, or null.
let openMenu = null;

app.menuOpen = function () {
  return openMenu !== null;
};

function anchorWithClasses() {
  return openMenu && openMenu.anchor && openMenu.anchor.classList ? openMenu.anchor : null;
}

function place(menu, r) {
  const width = Math.max(r.width, MENU_MIN_W);
  const below = window.innerHeight - r.bottom;
  const h = Math.min(menu.offsetHeight, MENU_MAX_H);
  const upward = below < h + 8 && r.top > below;
  // In a window too short for the list on either side it shrinks to the room
  // it has and scrolls, rather than reaching past the window's edge.
  const room = Math.max(0, (upward ? r.top : below) - MENU_GAP - MENU_EDGE);
  const height = Math.min(h, room);
  if (height < h) {
    menu.style.maxHeight = height + 'px';
  }
  menu.style.width = width + 'px';
  menu.style.left = Math.min(r.left, window.innerWidth - width - MENU_EDGE) + 'px';
  menu.style.top = (upward ? r.top - height - MENU_GAP : r.bottom + MENU_GAP) + 'px';
}

// Scrolls by the least amount that shows the option whole.
function revealOption(option) {
  const menu = openMenu.menu;
  if (option.offsetTop < menu.scrollTop) {
    menu.scrollTop = option.offsetTop;
  } else if (option.offsetTop + option.offsetHeight > menu.scrollTop + menu.clientHeight) {
    menu.scrollTop = option.offsetTop + option.offsetHeight - menu.clientHeight;
  }
}

function highlight(index, reveal) {
  const { options } = openMenu;
  if (openMenu.active >= 0) {
    options[openMenu.active].classList.remove('is-active');
  }
  openMenu.active = index;
  const anchor = anchorWithClasses();
  if (index < 0) {
    if (anchor) {
      anchor.removeAttribute('aria-activedescendant');
    }
    return;
  }
  options[index].classList.add('is-active');
  if (anchor) {
    anchor.setAttribute('aria-activedescendant', options[index].id);
  }
  if (reveal) {
    revealOption(options[index]);
  }
}

function moveHighlight(delta) {
  const last = openMenu.options.length - 1;
  highlight(Math.min(Math.max(openMenu.active + delta, 0), last), true);
}

app.closeMenu = function (returnFocus) {
  if (!openMenu) {
    return;
  }
  const { anchor, menu } = openMenu;
  const classed = anchorWithClasses();
  openMenu = null;
  menu.remove();
  if (classed) {
    classed.classList.remove('is-open');
    classed.setAttribute('aria-expanded', 'false');
    classed.removeAttribute('aria-activedescendant');
    classed.removeAttribute('aria-controls');
  }
  if (returnFocus && anchor && typeof anchor.focus === 'function') {
    anchor.focus();
  }
};

// Closes with focus returned, then hands the text to the pick action, so a
// pick that opens another list finds this one gone.
function pick(text) {
  const onPick = openMenu.onPick;
  app.closeMenu(true);
  if (typeof onPick === 'function') {
    onPick(text);
  }
}

app.openChoiceMenu = function ({ anchor, rect, list, current, label, onPick, focusIndex } = {}) {
  app.closeMenu(false);
  const texts = Array.isArray(list) ? list.map(String) : [];
  const r = anchor && typeof anchor.getBoundingClientRect === 'function' ? anchor.getBoundingClientRect() : rect;
  if (texts.length === 0 || !r) {
    return;
  }
  const found = current === undefined || current === null ? -1 : texts.indexOf(String(current));
  const selected = found < 0 ? 0 : found;

  const menu = document.createElement('div');
  menu.className = 'field__menu';
  menu.id = MENU_ID;
  menu.setAttribute('role', 'listbox');
  menu.setAttribute('aria-label', label === undefined || label === null ? '' : String(label));
  const options = texts.map((text, index) => {
    const option = document.createElement('button');
    option.type = 'button';
    option.className = 'field__option' + (index === selected ? ' is-selected' : '');
    option.id = MENU_ID + '-' + index;
    option.tabIndex = -1;
    option.setAttribute('role', 'option');
    option.setAttribute('aria-selected', index === selected ? 'true' : 'false');
    option.setAttribute('data-index', String(index));
    option.textContent = text;
    menu.appendChild(option);
    return option;
  });
  document.body.appendChild(menu);
  place(menu, r);
  const given = focusIndex !== undefined && focusIndex !== null;
  const active = given ? (Number.isInteger(focusIndex) && focusIndex >= 0 && focusIndex < options.length ? focusIndex : -1)
    : selected;
  // Measured before the anchor's attributes change, so opening lays out once.
  if (active >= 0) {
    menu.scrollTop = Math.max(0, options[active].offsetTop - menu.clientHeight / 2);
  }

  openMenu = { anchor: anchor || null, menu, options, onPick, active: -1 };
  const classed = anchorWithClasses();
  if (classed) {
    classed.classList.add('is-open');
    classed.setAttribute('aria-expanded', 'true');
    classed.setAttribute('aria-controls', MENU_ID);
  }
  highlight(active, false);
};

document.addEventListener('click', (event) => {
  if (!openMenu) {
    return;
  }
  const target = event.target instanceof Element ? event.target : null;
  const option = target && target.closest('.field__option');
  if (option && openMenu.menu.contains(option)) {
    pick(option.textContent);
    return;
  }
  // The press that opened a node's list is followed by a click on the node;
  // fields toggle their own list.
  const anchor = openMenu.anchor;
  if (target && (openMenu.menu.contains(target) || (anchor && anchor.contains && anchor.contains(target))
    || target.closest('.field'))) {
    return;
  }
  app.closeMenu(false);
});

// The open list owns the keyboard. Window capture runs first, so Escape
// closes the list without also leaving focus mode.
window.addEventListener('keydown', (event) => {
  if (!openMenu) {
    return;
  }
  switch (event.key) {
    case 'Escape':
      event.preventDefault();
      event.stopImmediatePropagation();
      app.closeMenu(true);
      return;
    case 'Tab':
      app.closeMenu(false);
      return;
    case 'ArrowDown':
      moveHighlight(1);
      break;
    case 'ArrowUp':
      moveHighlight(-1);
      break;
    case 'Home':
      highlight(0, true);
      break;
    case 'End':
      highlight(openMenu.options.length - 1, true);
      break;
    case 'Enter':
    case ' ':
      if (openMenu.active >= 0) {
        pick(openMenu.options[openMenu.active].textContent);
      } else {
        app.closeMenu(true);
      }
      break;
    default:
      return;
  }
  event.preventDefault();
}, true);

window.addEventListener('resize', () => app.closeMenu(false));
window.addEventListener('quorvel:relayout', () => app.closeMenu(false));
