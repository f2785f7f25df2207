// The palette: chosen at start from the query, then local storage, then dark;
// the theme button switches it and stores the choice.
const THEME_KEY = 'quorvel-theme';
const THEMES = ['light', 'dark'];
const root = document.documentElement;
const themeButton = document.querySelector('[data-theme-toggle]');

function storedTheme() {
  try {
    return window.localStorage.getItem(THEME_KEY);
  } catch (error) {
    return null;
  }
}

app.initialTheme = function () {
  const asked = new URLSearchParams(window.location.search).get('theme');
  if (THEMES.includes(asked)) {
    return asked;
  }
  const stored = storedTheme();
  return THEMES.includes(stored) ? stored : 'dark';
};

app.applyTheme = function (name) {
  if (name === 'light') {
    root.setAttribute('data-theme', 'light');
  } else {
    root.removeAttribute('data-theme');
  }
  if (themeButton) {
    if (window.quorvelMotion) {
      window.quorvelMotion.cancel(themeButton);
    }
    themeButton.textContent = name === 'light' ? 'DARK' : 'LIGHT';
  }
};

if (themeButton) {
  themeButton.addEventListener('click', () => {
    const next = root.getAttribute('data-theme') === 'light' ? 'dark' : 'light';
    app.applyTheme(next);
    try {
      window.localStorage.setItem(THEME_KEY, next);
    } catch (error) {
      // Blocked storage only costs the palette's persistence.
    }
  });
}
