// Headless Chromium as the page's browser test and the benchmark start it:
// a new empty profile, nothing fetched beyond what a page asks for.
"use strict";

// Chromium's flags for a profile in `user_data_dir`.
function chromium_flags(user_data_dir) {
    const flags = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
        "--disable-background-networking", "--disable-component-update", "--disable-sync",
        "--user-data-dir=" + user_data_dir];
    // Chromium's sandbox refuses to start as root.
    if (process.getuid?.() === 0) {
        flags.push("--no-sandbox");
    }
    return flags;
}

module.exports = { chromium_flags };
