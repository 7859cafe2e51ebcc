// The browser suites' safety bounds. A run takes well under a second, so a
// wait that reaches its bound has found a fault, a hung emulator or a text
// that never comes, and never mere slowness. The suite's own bound ends
// every wait still to come, so that a text that changed fails the suite
// with what it waited for, well before CTest's timeout ends it unexplained.
"use strict";

const wait_limit_ms = 20000;
const suite_limit_ms = 200000;
const suite_deadline = Date.now() + suite_limit_ms;

// How long the next wait may take: its own bound, or what is left of the
// suite's, and at least a moment, since a timeout of 0 is none at all.
function wait_bound_ms() {
    return Math.max(1, Math.min(wait_limit_ms, suite_deadline - Date.now()));
}

// "waited N ms", for a wait that reached `bound_ms`, and why it was no longer.
function waited(bound_ms) {
    return "waited " + bound_ms + " ms" + (bound_ms < wait_limit_ms ?
        ", all that was left of the suite's " + suite_limit_ms / 1000 + " s" : "");
}

module.exports = { wait_bound_ms, waited };
