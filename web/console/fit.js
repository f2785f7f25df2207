// Scales the 1200 x 940 console as one piece to fit the window; in focus mode
// the box grows to cover the window instead.
const DESIGN_W = 1200;
const DESIGN_H = 940;
const MAX_SCALE = 1.35;
const consoleBox = document.querySelector('.console');
let lastFit = { scale: 0, focus: false, width: 0, height: 0, left: 0, top: 0 };

app.fitToWindow = function () {
  const w = window.innerWidth;
  const h = window.innerHeight;
  if (!consoleBox || w === 0 || h === 0) {
    return;
  }
  const focus = consoleBox.classList.contains('is-focus');
  const scale = focus ? Math.min(w / DESIGN_W, MAX_SCALE) : Math.min(w / DESIGN_W, h / DESIGN_H, MAX_SCALE);
  const width = focus ? Math.floor(w / scale) : DESIGN_W;
  const height = focus ? Math.floor(h / scale) : DESIGN_H;
  const left = Math.round(Math.max(0, (w - width * scale) / 2));
  const top = Math.round(Math.max(0, (h - height * scale) / 2));
  // The offsets count too: a window that widens at scale 1 keeps the scale
  // and the box but must centre the console anew.
  if (Math.abs(scale - lastFit.scale) < 0.001 && focus === lastFit.focus && Math.abs(width - lastFit.width) < 1
      && Math.abs(height - lastFit.height) < 1 && left === lastFit.left && top === lastFit.top) {
    return;
  }
  lastFit = { scale, focus, width, height, left, top };
  const style = consoleBox.style;
  style.position = 'absolute';
  style.transformOrigin = '0 0';
  style.transform = 'scale(' + scale + ')';
  style.width = width + 'px';
  style.height = height + 'px';
  style.left = left + 'px';
  style.top = top + 'px';
};

window.addEventListener('resize', app.fitToWindow);
window.addEventListener('orientationchange', app.fitToWindow);
window.addEventListener('quorvel:relayout', app.fitToWindow);
