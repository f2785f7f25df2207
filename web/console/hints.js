// Hints: one element, shown after a rest above or below a control. Any new
// movement, press, wheel turn, key or scroll takes it away.
const TIP_DELAY = 650;
const TIP_GAP = 10;
const TIP_EDGE = 8;
const tip = { el: null, timer: 0, owner: null, lastPress: -Infinity };

function tipKey(control) {
  const key = control.getAttribute('data-tip-key');
  if (key) {
    return key;
  }
  const label = control.querySelector('.field__label');
  if (label && label.textContent.trim()) {
    return label.textContent.trim();
  }
  return control.textContent.trim().slice(0, 24);
}

function placeTip(control) {
  const r = control.getBoundingClientRect();
  const w = tip.el.offsetWidth;
  const h = tip.el.offsetHeight;
  // Above by default, off the area the hand covers; below without room.
  let top = r.top - h - TIP_GAP;
  if (top < TIP_EDGE) {
    top = r.bottom + TIP_GAP;
  }
  const left = Math.min(Math.max(r.left + r.width / 2 - w / 2, TIP_EDGE), window.innerWidth - w - TIP_EDGE);
  tip.el.style.left = Math.round(left) + 'px';
  tip.el.style.top = Math.round(top) + 'px';
}

function showTip(control) {
  const text = control.getAttribute('data-tip');
  if (!text) {
    return;
  }
  if (!tip.el) {
    // On the body: panels clip their overflow, and the box keeps its size
    // whatever the console's scale.
    tip.el = document.createElement('div');
    tip.el.className = 'tip';
    tip.el.setAttribute('role', 'tooltip');
    document.body.appendChild(tip.el);
  }
  const key = tipKey(control);
  const parts = [];
  if (key) {
    const line = document.createElement('span');
    line.className = 'tip__key';
    line.textContent = key;
    parts.push(line);
  }
  parts.push(document.createTextNode(text));
  tip.el.replaceChildren(...parts);
  // Placed at its real size, once its text has laid out.
  tip.el.style.left = '-9999px';
  tip.el.style.top = '-9999px';
  tip.el.classList.add('is-on');
  placeTip(control);
  tip.owner = control;
}

function hideTip() {
  clearTimeout(tip.timer);
  tip.timer = 0;
  tip.owner = null;
  if (tip.el) {
    tip.el.classList.remove('is-on');
  }
}

// A press already answers what the control does: no hint pops up behind the
// pointer right after a click.
function sincePress() {
  return performance.now() - tip.lastPress;
}

function armTip(control) {
  if (control === tip.owner) {
    return;
  }
  hideTip();
  if (control.disabled || control.getAttribute('aria-disabled') === 'true' || sincePress() < TIP_DELAY) {
    return;
  }
  tip.timer = setTimeout(() => {
    tip.timer = 0;
    showTip(control);
  }, TIP_DELAY);
}

function tipControl(node) {
  return node && node.closest ? node.closest('[data-tip]') : null;
}

document.addEventListener('pointerover', (event) => {
  const control = tipControl(event.target);
  if (!control) {
    hideTip();
  } else if (!(event.relatedTarget instanceof Node && control.contains(event.relatedTarget))) {
    armTip(control);
  }
});

document.addEventListener('pointerout', (event) => {
  const control = tipControl(event.target);
  if (!(control && event.relatedTarget instanceof Node && control.contains(event.relatedTarget))) {
    hideTip();
  }
});

document.addEventListener('pointerdown', () => {
  tip.lastPress = performance.now();
  hideTip();
}, true);

document.addEventListener('wheel', hideTip, { capture: true, passive: true });
document.addEventListener('keydown', hideTip, true);
window.addEventListener('scroll', hideTip, true);
window.addEventListener('blur', hideTip);
window.addEventListener('resize', hideTip);

// Moving focus is already a choice of control: its hint shows at once.
document.addEventListener('focusin', (event) => {
  const control = tipControl(event.target);
  hideTip();
  if (control && sincePress() > TIP_DELAY) {
    showTip(control);
  }
});
