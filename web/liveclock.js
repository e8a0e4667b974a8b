// The show's own time in the page: real time less the spans the page held the show
// (a hidden or frozen tab, or a test's hold). The browser build's clock reads it, and
// a sleep that ends while the show is held waits until the page lets go; the sound
// is suspended meanwhile. The show then goes on from the same frame, with no frames
// to catch up and no sound left over. A paced clock (the show's own, or a paced test's)
// keeps the virtual clock from running ahead of this time.
'use strict';

window.velkLiveClock = audioContext => ({
  reasons: new Set(),
  since: 0,          // real time the hold began
  total: 0,          // real milliseconds held so far
  pacedUntil: null,  // live time the virtual clock may not run ahead of, when paced
  pacedFrom: null,   // live time at the paced clock's start
  lagLimit: 100,     // live milliseconds a paced clock may fall behind and catch up
  waiters: [],

  now() {
    return (this.reasons.size ? this.since : performance.now()) - this.total;
  },

  hold(reason) {
    if (this.reasons.size === 0) {
      this.since = performance.now();
      const context = audioContext();
      if (context && context.state === 'running') context.suspend();
    }
    this.reasons.add(reason);
  },

  release(reason) {
    if (!this.reasons.delete(reason) || this.reasons.size) return;
    this.total += performance.now() - this.since;
    const context = audioContext();
    if (context && context.state === 'suspended') context.resume();
    for (const wake of this.waiters.splice(0)) wake();
  },

  // Virtual time moves from `from` to `to` milliseconds: a paced clock then waits for
  // live time; it starts at `from` now. A show that fell more than a little behind (a
  // long stall of the browser) goes on from where it is rather than catching up.
  pace(from, to) {
    const now = this.now();
    if (this.pacedFrom === null || now - (this.pacedFrom + from) > this.lagLimit) this.pacedFrom = now - from;
    this.pacedUntil = this.pacedFrom + to;
  },

  held() {
    return this.reasons.size > 0 || (this.pacedUntil !== null && this.now() < this.pacedUntil);
  },

  whenLive() {
    return new Promise(resolve => {
      const check = () => {
        if (this.reasons.size) {
          this.waiters.push(check);
          return;
        }
        const ahead = this.pacedUntil === null ? 0 : this.pacedUntil - this.now();
        if (ahead > 0) setTimeout(check, ahead);
        else resolve();
      };
      check();
    });
  },
});
