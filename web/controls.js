// The page's controls, made from the key table (keys.js): the key list on the start
// panel and in the help dialog (? or h), the control strip with one button for each
// command of the show, which presses its first key through the page's one way into
// the show, and the mute button, remembered for the next visit. The strip shows on
// a tap, a click or a mouse move and hides after a few idle seconds.
'use strict';

(() => {
  const page = window.velkPage;
  if (!page || !page.table) return;
  const [strip, commands, mute, keysButton, fullscreen, help] =
    ['strip', 'commands', 'mute', 'keys', 'fullscreen', 'help'].map(id => document.getElementById(id));
  const idleMs = 3000;
  const storedMute = 'velk7130.muted';
  const touch = matchMedia('(pointer: coarse)').matches;

  // How a key is written in the lists: its DOM value, with names for the unprintable.
  function keyLabel(key) {
    return { ' ': 'Space', Escape: 'Esc' }[key.dom] || key.dom;
  }

  // One row a command: its keys, then what it does; the list's own keys last.
  function fillKeyList(list) {
    const row = (keys, what) => {
      const term = document.createElement('dt');
      term.textContent = keys;
      const description = document.createElement('dd');
      description.textContent = what;
      list.append(term, description);
    };
    list.replaceChildren();
    for (const command of page.table.commands) row(command.keys.map(keyLabel).join(', '), command.help);
    row('?, h', 'this list');
  }
  fillKeyList(document.getElementById('start-keys'));
  fillKeyList(help.querySelector('dl'));

  // A button presses and releases the command's first key, as the keyboard would.
  for (const command of page.table.commands) {
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = command.label;
    button.dataset.command = command.id;
    button.title = `${command.help} (${command.keys.map(keyLabel).join(', ')})`;
    button.addEventListener('click', event => {
      if (event.detail > 0) button.blur();  // so that Space after a tap goes to the show
      page.press(command.keys[0], true);
      page.press(command.keys[0], false);
    });
    commands.append(button);
  }

  // The strip: shown by any pointer's press, a mouse's move, Tab (so that the keyboard
  // reaches its buttons) or focus inside it, hidden once idle; it never takes the focus
  // from the show's keys on its own.
  let idleTimer = 0;
  function wake() {
    if (!page.running()) return;
    strip.classList.remove('idle');
    clearTimeout(idleTimer);
    idleTimer = setTimeout(() => {
      if (!strip.contains(document.activeElement)) strip.classList.add('idle');
    }, idleMs);
  }
  window.addEventListener('pointerdown', wake, true);
  window.addEventListener('pointermove', event => event.pointerType === 'mouse' && wake(), true);
  window.addEventListener('keydown', event => event.key === 'Tab' && wake(), true);
  strip.addEventListener('focusin', wake);
  strip.addEventListener('focusout', wake);

  // On a screen held upright the picture keeps clear of the strip's room, which grows
  // with the window's narrowing and with any button added to the strip later.
  function layout() {
    document.documentElement.style.setProperty('--strip-room', `${strip.offsetHeight}px`);
    page.fit();
  }
  window.addEventListener('resize', layout);
  new ResizeObserver(layout).observe(strip);
  layout();

  // Mute: the show's sound runs on, silent; the choice outlives the visit where the
  // browser keeps storage.
  function storedMuted() {
    try { return localStorage.getItem(storedMute) === '1'; } catch { return false; }
  }
  function setMuted(muted) {
    mute.setAttribute('aria-pressed', String(muted));  // its name stays Mute; pressed is muted
    page.results.muted = muted;
    const velk = window.Module && Module.velk;
    if (velk && velk.mute) velk.mute(muted);
  }
  mute.addEventListener('click', event => {
    if (event.detail > 0) mute.blur();
    const muted = mute.getAttribute('aria-pressed') !== 'true';
    try { localStorage.setItem(storedMute, muted ? '1' : '0'); } catch { /* kept for this visit only */ }
    setMuted(muted);
  });
  setMuted(storedMuted());

  // The key list during the show; Escape, Close, ? or h close it.
  function toggleHelp() {
    if (help.open) help.close();
    else help.showModal();
  }
  keysButton.addEventListener('click', toggleHelp);

  // Full screen where the page may take it: not in a frame that does not allow it.
  fullscreen.hidden = !document.fullscreenEnabled;
  fullscreen.addEventListener('click', () => {
    fullscreen.blur();  // so that Space and Enter go to the show, not to the button
    if (document.fullscreenElement) document.exitFullscreen();
    else document.documentElement.requestFullscreen().catch(() => {});
  });

  Object.assign(page, {
    controls: true,
    startLine: () => `${touch ? 'Tap' : 'Click'} or press a key to start.`,
    toggleHelp,
    helpOpen: () => help.open,
    soundOpened: () => setMuted(mute.getAttribute('aria-pressed') === 'true'),
  });
})();
