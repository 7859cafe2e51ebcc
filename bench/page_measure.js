// Times the page and the floor page in headless Chromium, as a visitor
// meets them, and counts the bytes of a first and a second visit. Prints
// one JSON object: for each of "page" and "floor", lists of milliseconds
// and the two byte counts.
//   node page_measure.js PAGE_DIR FLOOR_DIR RUNS CHROMIUM
// Each timed opening is in a new browser context, so nothing is cached;
// page and floor alternate. Times are the page's own performance.now(),
// from the start of the navigation.
"use strict";
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");

const web_sources = path.join(__dirname, "..", "web");
// The page's npm packages come through NODE_PATH, from the build.
const puppeteer = require("puppeteer-core");
const { serve } = require(path.join(web_sources, "serve.js"));
const { chromium_flags } = require(path.join(__dirname, "..", "tests", "web", "chromium.js"));

const [page_dir, floor_dir, runs_text, chromium] = process.argv.slice(2);
const runs = Number(runs_text);
const wait_limit_ms = 60000;
// Long enough for the spare DOS to have booted before the next Run.
const spare_boot_ms = 1500;

// In the page before its own scripts: the time Run is clicked, as soon as
// the page is parsed and the button enabled, and the time each Run's
// program has started its prompt, in the page's text of the screen. The
// emulator hands DOS's output over a line at a time, once ended, and the
// programs' prompt waits on its line: the line after the announce, ended
// just before the prompt is written, stands for it.
function watch_page() {
    window.bench = { prompt: null };
    document.addEventListener("DOMContentLoaded", () => {
        const run = document.getElementById("run");
        const click_once_enabled = () => {
            if (!run.disabled && window.bench.clicked === undefined) {
                window.bench.clicked = performance.now();
                run.click();
            }
        };
        new MutationObserver(click_once_enabled).observe(run, { attributes: true });
        click_once_enabled();
        const text = document.getElementById("screen-text");
        new MutationObserver(() => {
            const announce = [...text.children].findIndex((line) => line.textContent.startsWith("NOW EXECUTING"));
            if (window.bench.prompt === null && announce !== -1 && announce + 1 < text.children.length) {
                window.bench.prompt = performance.now();
            }
        }).observe(text, { childList: true });
    });
}

// In both pages before their own scripts: the time the emulator's worker
// is made, which ends what the page does before the emulator starts, and
// the time the first DOS's command interface is there: DOS ready.
function watch_emulator_start() {
    const Worker = window.Worker;
    window.Worker = function (...args) {
        window.worker_started ??= performance.now();
        return new Worker(...args);
    };
    let package_object;
    Object.defineProperty(window, "emulators", {
        configurable: true,
        get: () => package_object,
        set: (value) => {
            const start_worker = value.dosboxWorker;
            value.dosboxWorker = (...args) => start_worker.apply(value, args).then((ci) => {
                window.dos_ready ??= performance.now();
                return ci;
            });
            package_object = value;
        },
    });
}

async function time_page(browser, url) {
    const context = await browser.createBrowserContext();
    try {
        const page = await context.newPage();
        await page.evaluateOnNewDocument(watch_emulator_start);
        await page.evaluateOnNewDocument(watch_page);
        await page.goto(url);
        await page.waitForFunction(() => window.bench.prompt !== null, { timeout: wait_limit_ms });
        const first = await page.evaluate(() => ({ ...window.bench, worker: window.worker_started,
            ready: window.dos_ready }));
        // Ends the program, lets the spare boot, and runs again on it.
        await page.focus("#screen");
        await page.keyboard.press("Space");
        await page.waitForFunction(() => document.getElementById("exit-code").value !== "none yet",
            { timeout: wait_limit_ms });
        await new Promise((resolve) => setTimeout(resolve, spare_boot_ms));
        const clicked = await page.evaluate(() => {
            window.bench.prompt = null;
            const clicked = performance.now();
            document.getElementById("run-form").requestSubmit();
            return clicked;
        });
        await page.waitForFunction(() => window.bench.prompt !== null, { timeout: wait_limit_ms });
        const again = await page.evaluate(() => window.bench.prompt);
        return { worker: first.worker, ready: first.ready, opening_to_prompt: first.prompt,
            run_to_prompt: first.prompt - first.clicked, later_run_to_prompt: again - clicked };
    } finally {
        await context.close();
    }
}

async function time_floor(browser, url) {
    const context = await browser.createBrowserContext();
    try {
        const page = await context.newPage();
        await page.evaluateOnNewDocument(watch_emulator_start);
        await page.goto(url);
        await page.waitForFunction(() => window.floor?.prompt !== undefined, { timeout: wait_limit_ms });
        const floor = await page.evaluate(() => ({ ...window.floor, worker: window.worker_started,
            ready: window.dos_ready }));
        return { worker: floor.worker, ready: floor.ready, opening_to_prompt: floor.prompt,
            start_to_prompt: floor.prompt - floor.start };
    } finally {
        await context.close();
    }
}

// The bytes over the network of a first visit and of a second one in the
// same context, each until `ready` holds in the page.
async function visit_bytes(browser, url, ready) {
    const context = await browser.createBrowserContext();
    try {
        const counts = [];
        for (let visit = 0; visit < 2; visit++) {
            const page = await context.newPage();
            const cdp = await page.createCDPSession();
            await cdp.send("Network.enable");
            let bytes = 0;
            cdp.on("Network.loadingFinished", (event) => {
                bytes += event.encodedDataLength;
            });
            await page.goto(url);
            await page.waitForFunction(ready, { timeout: wait_limit_ms });
            // The last responses' ends come in after the page has them.
            await new Promise((resolve) => setTimeout(resolve, 200));
            counts.push(bytes);
            await page.close();
        }
        return counts;
    } finally {
        await context.close();
    }
}

async function main() {
    const page_server = await serve(page_dir, 0);
    const floor_server = await serve(floor_dir, 0);
    const page_url = "http://127.0.0.1:" + page_server.address().port + "/";
    const floor_url = "http://127.0.0.1:" + floor_server.address().port + "/";
    const user_data_dir = fs.mkdtempSync(path.join(os.tmpdir(), "programs-bench-chromium-"));
    const browser = await puppeteer.launch({ executablePath: chromium, ignoreDefaultArgs: true,
        args: chromium_flags(user_data_dir) });
    try {
        const page = [];
        const floor = [];
        for (let run = 0; run < runs; run++) {
            page.push(await time_page(browser, page_url));
            floor.push(await time_floor(browser, floor_url));
        }
        const page_bytes = await visit_bytes(browser, page_url,
            () => document.getElementById("state").value === "at the DOS prompt");
        const floor_bytes = await visit_bytes(browser, floor_url, () => window.floor?.prompt !== undefined);
        console.log(JSON.stringify({ page: { runs: page, bytes: page_bytes },
            floor: { runs: floor, bytes: floor_bytes } }));
    } finally {
        await browser.close();
        page_server.close();
        floor_server.close();
        fs.rmSync(user_data_dir, { recursive: true, force: true });
    }
}

main().catch((error) => {
    console.error(error);
    process.exit(1);
});
