// Two-state switches: a click flips the lamp; the bridge, later in the
// bubbling order, reads it and sends the value.
for (const button of document.querySelectorAll('[data-toggle]')) {
  button.setAttribute('aria-pressed', button.classList.contains('is-on') ? 'true' : 'false');
  button.addEventListener('click', () => {
    const on = !button.classList.contains('is-on');
    button.classList.toggle('is-on', on);
    button.setAttribute('aria-pressed', on ? 'true' : 'false');
  });
}
