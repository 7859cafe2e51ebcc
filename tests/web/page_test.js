// The page in a real browser: headless Chromium loads it from a local
// server and uses it as a visitor would: runs the programs through the form
// with tails full of the characters a shell acts on, answers their prompt
// with a key sent to the page, types at the DOS prompt, keypad included,
// and follows the page's link to the emulator's notice and licence. It
// checks the page with axe-core, by keyboard alone and at a phone's width,
// that a line DOS writes cannot pass for the exit code, and that Runs, sent
// at once or in a row, each get one fresh DOS beside at most one spare.
//   node page_test.js WEB_DIR [CHROMIUM_EXECUTABLE]
// One case runs alone with --test-name-pattern. What DOS wrote comes from
// the emulator's output events, which the page collects, and from its
// screen, read cell by cell; the files on C: from the emulator itself. The
// screenshot of PROGRAM2 waiting goes to WEB_DIR/screenshot.png.
"use strict";
const assert = require("node:assert/strict");
const child_process = require("node:child_process");
const crypto = require("node:crypto");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { describe, test, before, after, afterEach } = require("node:test");

const web_dir = path.resolve(process.argv[2]);
const web_sources = path.join(__dirname, "..", "..", "web");
// The page's npm packages come through NODE_PATH, from the build.
const puppeteer = require("puppeteer-core");
const { serve } = require(path.join(web_sources, "serve.js"));
const { chromium_flags } = require("./chromium.js");
const { wait_bound_ms, waited } = require("./bounds.js");
const emulators_package = path.dirname(require.resolve("emulators/package.json"));
const axe_script = require.resolve("axe-core/axe.min.js");

// The browser named on the command line, else in CHROMIUM, else the first
// chromium on PATH.
function find_chromium() {
    const named = process.argv[3] || process.env.CHROMIUM;
    if (named) {
        return named;
    }
    for (const dir of (process.env.PATH ?? "").split(path.delimiter)) {
        const candidate = path.join(dir, "chromium");
        if (dir !== "" && fs.existsSync(candidate)) {
            return candidate;
        }
    }
    throw new Error("chromium not found on PATH (Debian package chromium); or set CHROMIUM");
}

// How long a program that must wait for a key is watched for ending alone.
const settle_ms = 500;
// The worker paints a frame or two after DOS has written: a screen still
// wrong after this long is wrong, not slow.
const screen_limit_ms = 10000;

// Code page 437 from glibc's iconv, not from the page's own table.
function cp437_bytes(text) {
    return child_process.execFileSync("iconv", ["-f", "UTF-8", "-t", "CP437"], { input: text });
}

function cp437_text(bytes) {
    return child_process.execFileSync("iconv", ["-f", "CP437", "-t", "UTF-8"],
        { input: Buffer.from(bytes) }).toString();
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function transcript(page) {
    return page.evaluate(() => window.dos_transcript?.() ?? []);
}

// Waits for `condition` in the page; past the bound, fails saying `what`
// it waited for and what DOS had written.
async function wait_in_page(page, what, condition, ...args) {
    const bound = wait_bound_ms();
    try {
        await page.waitForFunction(condition, { timeout: bound }, ...args);
    } catch (error) {
        if (error.name !== "TimeoutError") {
            throw error;
        }
        throw new Error(waited(bound) + " for " + what + "; DOS wrote:\n" +
            (await transcript(page)).join("\n"), { cause: error });
    }
}

function wait_for_line(page, line) {
    return wait_in_page(page, "the line " + JSON.stringify(line),
        (wanted) => window.dos_transcript().includes(wanted), line);
}

// The announce line and the empty line after it, whatever the tail.
function wait_for_announce(page) {
    return wait_in_page(page, "a line that starts \"NOW EXECUTING PROGRAM\", and one after it", () => {
        const lines = window.dos_transcript();
        const start = lines.findIndex((line) => line.startsWith("NOW EXECUTING PROGRAM"));
        return start !== -1 && lines.length > start + 1;
    });
}

// The page is laid out, and DOS booted on opening is at its prompt.
async function wait_for_dos_ready(page) {
    await wait_in_page(page, "DOS at its prompt",
        () => document.getElementById("state").value === "at the DOS prompt");
}

const body_displayed = () => getComputedStyle(document.body).display !== "none";

function page_is_shown(page) {
    return page.evaluate(body_displayed);
}

function wait_for_exit_code(page) {
    return wait_in_page(page, "an exit code on the page",
        () => document.getElementById("exit-code").value !== "none yet");
}

function shown(page, selector) {
    return page.$eval(selector, (element) => element.value ?? element.textContent);
}

// `count` lines from the first one that starts with `first`.
async function lines_from(page, first, count) {
    const lines = await transcript(page);
    const start = lines.findIndex((line) => line.startsWith(first));
    assert.notEqual(start, -1, first + " not in:\n" + lines.join("\n"));
    return lines.slice(start, start + count);
}

// Every file on C: and its bytes, by path.
function files_on_c(page) {
    return page.evaluate(async () => {
        const machine = window.dos_machine();
        const paths = [];
        const walk = (node, prefix) => {
            for (const child of node.nodes ?? []) {
                if (child.nodes === null) {
                    paths.push(prefix + child.name);
                } else {
                    walk(child, prefix + child.name + "/");
                }
            }
        };
        walk(await machine.fsTree(), "");
        const files = {};
        for (const file of paths.sort()) {
            files[file] = Array.from(await machine.fsReadFile(file));
        }
        return files;
    });
}

// Files as their sizes and digests, for a short report of a difference.
function summary(files) {
    return Object.fromEntries(Object.entries(files).map(([file, bytes]) =>
        [file, bytes.length + " bytes, sha256 " +
            crypto.createHash("sha256").update(Buffer.from(bytes)).digest("hex").slice(0, 16)]));
}

// The screen as the visitor sees it, read back into bytes. The emulator's
// output events drop what is not printable ASCII, so a tail such as café
// can only be checked here. Each text cell is 8 by 16 pixels, lit or not;
// the glyphs come from the emulator itself, from a file of known bytes
// that DOS's TYPE shows (see read_glyphs).
const cell_width = 8;
const cell_height = 16;
const columns = 80;

// The screen's cells, row by row, each as a string of 0 and 1 for its pixels.
async function screen_cells(page) {
    const picture = await (await page.$("#screen")).screenshot({ encoding: "base64" });
    return page.evaluate(async (png, cell_width, cell_height) => {
        const bitmap = await createImageBitmap(await (await fetch("data:image/png;base64," + png)).blob());
        const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
        const context = canvas.getContext("2d");
        context.drawImage(bitmap, 0, 0);
        const { width, height, data } = context.getImageData(0, 0, bitmap.width, bitmap.height);
        const rows = [];
        for (let top = 0; top + cell_height <= height; top += cell_height) {
            const cells = [];
            for (let left = 0; left + cell_width <= width; left += cell_width) {
                let cell = "";
                for (let y = top; y < top + cell_height; y++) {
                    for (let x = left; x < left + cell_width; x++) {
                        const pixel = (y * width + x) * 4;
                        cell += data[pixel] + data[pixel + 1] + data[pixel + 2] > 192 ? "1" : "0";
                    }
                }
                cells.push(cell);
            }
            rows.push(cells);
        }
        return rows;
    }, picture, cell_width, cell_height);
}

// The bytes that TYPE shows in the glyph table: printable ASCII and 80h to
// FFh, 64 a row, each row after a full block (DBh), whose cell is all lit,
// to find it by. A blank is 20h, never FFh, which looks the same.
const full_block = 0xDB;
const glyph_rows = (() => {
    const bytes = [];
    for (let byte = 0x20; byte <= 0xFF; byte++) {
        if (byte !== 0x7F) {
            bytes.push(byte);
        }
    }
    const rows = [];
    for (let start = 0; start < bytes.length; start += 64) {
        rows.push(bytes.slice(start, start + 64));
    }
    return rows;
})();

async function read_glyphs(page) {
    const table = [];
    for (const row of glyph_rows) {
        table.push(full_block, ...row, 0x0D, 0x0A);
    }
    table.push(...Buffer.from("END\r\n"));
    await page.evaluate((bytes) =>
        window.dos_machine().fsWriteFile("GLYPHS.TXT", new Uint8Array(bytes)), table);
    await page.focus("#screen");
    await page.keyboard.type("cls\n");
    await page.keyboard.type("type glyphs.txt\n");
    await wait_for_line(page, "END");
    await sleep(200);  // for the worker to paint it
    const screen = await screen_cells(page);
    const lit = "1".repeat(cell_width * cell_height);
    const first = screen.findIndex((row) => row[0] === lit);
    assert.notEqual(first, -1, "no glyph table on the screen");
    const glyphs = new Map();
    glyph_rows.forEach((row, index) => row.forEach((byte, column) => {
        const cell = screen[first + index][1 + column];
        if (!glyphs.has(cell)) {
            glyphs.set(cell, byte);
        }
    }));
    return glyphs;
}

// The screen's first `count` rows as text, each cell one byte of code page
// 437; a cell that is no glyph of the table reads as "?" and a blank as 20h.
async function screen_text(page, glyphs, count) {
    const rows = (await screen_cells(page)).slice(0, count);
    const bytes = rows.flat().map((cell) => glyphs.get(cell) ?? 0x3F);
    return cp437_text(bytes);
}

// What the announce line of `program` and `tail` puts on a screen of 80
// columns: the tail less its leading blanks and tabs, the tabs taken to the
// next multiple of 8 columns by DOS's console, the rest of the rows blank.
function announce_on_screen(program, tail) {
    let line = "";
    for (const character of "NOW EXECUTING PROGRAM" + program + " " + tail.replace(/^[ \t]+/, "")) {
        line += character === "\t" ? " ".repeat(8 - line.length % 8) : character;
    }
    const rows = Math.ceil(line.length / columns);
    return { text: line.padEnd(rows * columns, " "), rows };
}

async function wait_for_screen(page, glyphs, wanted) {
    let text = "";
    const deadline = Date.now() + screen_limit_ms;
    while (Date.now() < deadline) {
        text = await screen_text(page, glyphs, wanted.rows);
        if (text === wanted.text) {
            return;
        }
        await sleep(50);
    }
    assert.equal(text, wanted.text, "the screen's announce line");
}

async function empty_the_field(page) {
    await page.$eval("#tail", (input) => input.select());
    await page.focus("#tail");
    await page.keyboard.press("Backspace");
}

// The emulator's workers: the shown DOS's and the spare's.
function emulator_workers(page) {
    return page.workers().length;
}

// axe-core's findings on the page under the WCAG 2.0, 2.1 and 2.2 A and AA
// rules, as "rule: element" lines.
async function accessibility_violations(page) {
    if (!await page.evaluate(() => "axe" in window)) {
        await page.addScriptTag({ path: axe_script });
    }
    const violations = await page.evaluate(async () => (await window.axe.run(document, {
        runOnly: { type: "tag", values: ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa", "wcag22a", "wcag22aa"] },
    })).violations);
    return violations.flatMap((violation) =>
        violation.nodes.map((node) => violation.id + ": " + node.target.join(" ")));
}

function focused_id(page) {
    return page.evaluate(() => document.activeElement?.id ?? "");
}

// The lines of the page's text of the screen, for a screen reader.
function screen_text_lines(page) {
    return page.$$eval("#screen-text > *", (lines) => lines.map((line) => line.textContent));
}

// Run, and wait until the page has started DOS afresh for it.
async function run_from_form(page) {
    await page.click("#run");
    await wait_in_page(page, "the Run button to be enabled again", () => !document.getElementById("run").disabled);
}

// PROGRAM1 run from the form and answered: DOS's prompt after a run.
async function at_the_dos_prompt(page) {
    await page.select("#program", "1");
    await empty_the_field(page);
    await run_from_form(page);
    await wait_for_announce(page);
    await page.focus("#screen");
    await page.keyboard.press("Space");
    await wait_for_exit_code(page);
}

// Each insertion goes into the field at once, as a paste does.
async function fill_the_field(page, insertions) {
    await empty_the_field(page);
    for (const text of insertions) {
        await page.keyboard.sendCharacter(text);
    }
}

function letters(count) {
    let text = "";
    for (let i = 0; i < count; i++) {
        text += String.fromCharCode(65 + i % 26);
    }
    return text;
}

// Each tail is put in the field, run with PROGRAM1 and answered with a key.
// `field` is what the field keeps when a part is refused, with the reason.
const tails = [
    { name: "a pipe", insertions: ["a|b"] },
    { name: "a redirection of output", insertions: ["a > OUT.TXT"] },
    { name: "a redirection of input, and the wait still needs a key", insertions: ["a < NUL"] },
    { name: "an append to the running batch", insertions: ["a >> GO.BAT"] },
    { name: "an overwrite of the running batch", insertions: ["a > GO.BAT"] },
    { name: "an overwrite of a helper", insertions: ["a > EXITCODE.COM"] },
    { name: "a quoted pipe", insertions: ["\"a|b\" c"] },
    { name: "percent signs", insertions: ["100% %1 %%"] },
    { name: "a tab-led tail", insertions: ["\t\ta\tb  c"] },
    { name: "126 characters, the most, and a 127th refused",
        insertions: [letters(126), "x"], field: letters(126), refused: /127 characters/ },
    { name: "a text longer than the tail is refused whole, not cut",
        insertions: ["ab", letters(197)], field: "ab", refused: /199 characters/ },
    { name: "characters of code page 437 beyond ASCII", insertions: ["café über ½ ░▒▓"] },
    { name: "a character outside code page 437 is refused",
        insertions: ["price 5", "€"], field: "price 5", refused: /€.*not in code page 437/ },
    { name: "a line break is refused, not made a blank",
        insertions: ["a", "b\r\nc"], field: "a", refused: /line break/ },
];

const printable_ascii = /^[\t\x20-\x7E]*$/;

describe("the page in headless Chromium", () => {
    let server;
    let browser;
    let page;
    let user_data_dir;
    let files_at_start;
    let glyphs;
    const foreign_requests = [];
    // Every request the page makes, to see what a Run fetches.
    const requests = [];
    // The emulator's workers alive at once: now, and at the most so far.
    let live_workers = 0;
    let most_workers = 0;
    const page_errors = [];
    let loaded_at;
    let origin;

    before(async () => {
        server = await serve(web_dir, 0);
        origin = "http://127.0.0.1:" + server.address().port;
        user_data_dir = fs.mkdtempSync(path.join(os.tmpdir(), "programs-web-chromium-"));
        browser = await puppeteer.launch({
            executablePath: find_chromium(),
            ignoreDefaultArgs: true,
            args: chromium_flags(user_data_dir),
        });
        page = await browser.newPage();
        await page.setViewport({ width: 720, height: 760 });
        page.on("request", (request) => {
            const url = request.url();
            requests.push(url);
            if (!url.startsWith(origin + "/") && !url.startsWith("blob:" + origin + "/") &&
                !url.startsWith("data:")) {
                foreign_requests.push(url);
            }
        });
        page.on("pageerror", (error) => page_errors.push(error.message));
        page.on("workercreated", () => {
            live_workers++;
            most_workers = Math.max(most_workers, live_workers);
        });
        page.on("workerdestroyed", () => live_workers--);
        loaded_at = Date.now();
        await page.goto(origin + "/");
        await wait_for_dos_ready(page);
        assert.ok(await page_is_shown(page), "the page is shown once DOS is ready");
        files_at_start = await files_on_c(page);
        glyphs = await read_glyphs(page);
    });

    after(async () => {
        await browser?.close();
        server?.close();
        if (user_data_dir) {
            fs.rmSync(user_data_dir, { recursive: true, force: true });
        }
    });

    afterEach(() => {
        assert.deepEqual(foreign_requests, [], "requests that left the local server");
        assert.deepEqual(page_errors, [], "errors in the page");
        // The shown DOS's and the spare's, never a third.
        assert.ok(most_workers <= 2, most_workers + " emulator workers at once");
    });

    test("axe-core finds no WCAG A or AA violation before a run", async () => {
        assert.deepEqual(await accessibility_violations(page), []);
    });

    test("the screen, its text and the outputs have a role and a name for assistive technology", async () => {
        const wanted = [
            { selector: "#screen", role: "application", name: "DOS screen" },
            { selector: "#screen-text", role: "log", name: "What DOS wrote" },
            { selector: "#state", role: "status", name: "State:" },
            { selector: "#exit-code", role: "status", name: "Exit code:" },
        ];
        for (const { selector, role, name } of wanted) {
            const node = await page.accessibility.snapshot({ root: await page.$(selector), interestingOnly: false });
            assert.deepEqual({ role: node?.role, name: node?.name }, { role, name }, selector);
        }
    });

    test("a run from the form announces its tail, waits for a key and shows exit code 0", async () => {
        await page.select("#program", "2");
        await empty_the_field(page);
        await page.type("#tail", " /X hello");
        await run_from_form(page);
        await wait_for_line(page, "NOW EXECUTING PROGRAM2 /X hello");
        console.log("from loading the page to PROGRAM2's announce: " + (Date.now() - loaded_at) + " ms");
        assert.equal(await shown(page, "#exit-code"), "none yet");
        assert.equal(await shown(page, "#state"), "running PROGRAM2");
        // A moment for the worker to paint the prompt, for the picture only.
        await sleep(500);
        await page.screenshot({ path: path.join(web_dir, "screenshot.png") });
        assert.deepEqual(await accessibility_violations(page), [], "while the program waits");
        // The text of the screen has each line once, as a live region adds
        // it; the prompt's line comes when a key has ended it.
        const mirrored = await screen_text_lines(page);
        assert.deepEqual(mirrored.filter((line) => line.startsWith("NOW EXECUTING")),
            ["NOW EXECUTING PROGRAM2 /X hello"]);
        assert.deepEqual(mirrored.slice(mirrored.indexOf("NOW EXECUTING PROGRAM2 /X hello")),
            ["NOW EXECUTING PROGRAM2 /X hello", ""]);

        await page.focus("#screen");
        await page.keyboard.press("Space");
        await wait_for_exit_code(page);
        assert.equal(await shown(page, "#exit-code"), "0");
        assert.deepEqual(await lines_from(page, "NOW EXECUTING", 5), [
            "NOW EXECUTING PROGRAM2 /X hello",
            "",
            "PRESS ANY KEY TO CONTINUE -->",
            "",
            "00 00",
        ]);
        const after_key = await screen_text_lines(page);
        assert.deepEqual(after_key.slice(after_key.indexOf("NOW EXECUTING PROGRAM2 /X hello")),
            ["NOW EXECUTING PROGRAM2 /X hello", "", "PRESS ANY KEY TO CONTINUE -->", "", "00 00"]);
    });

    test("the exit code is PAGERUN's own: a line of DOS's output like it leaves it alone", async () => {
        await at_the_dos_prompt(page);
        assert.equal(await shown(page, "#exit-code"), "0");
        await page.keyboard.type("echo 41 00\n");
        await wait_for_line(page, "41 00");
        await sleep(settle_ms);
        assert.equal(await shown(page, "#exit-code"), "0");
    });

    test("a keyboard alone runs a program, answers it and leaves the screen", async () => {
        await page.select("#program", "1");
        await page.$eval("#program", (select) => select.focus());
        await page.keyboard.press("Tab");
        assert.equal(await focused_id(page), "tail");
        await page.keyboard.down("Control");
        await page.keyboard.press("KeyA");
        await page.keyboard.up("Control");
        await page.keyboard.type("keys");
        await page.keyboard.press("Enter");
        await wait_for_line(page, "NOW EXECUTING PROGRAM1 keys");
        assert.equal(await focused_id(page), "screen", "Run hands the focus to the screen");
        await page.keyboard.press("KeyQ");
        await wait_for_exit_code(page);
        assert.equal(await shown(page, "#exit-code"), "0");

        // Out and back in, both ways; Tab goes to DOS only on request, and
        // Shift-Tab leaves even then.
        const moves = [
            { keys: ["Tab"], to: "tab-to-dos" },
            { keys: ["Shift", "Tab"], to: "screen" },
            { keys: ["Shift", "Tab"], to: "run" },
            { keys: ["Tab"], to: "screen" },
            { keys: ["Tab"], to: "tab-to-dos" },
            { keys: ["Enter"], to: "tab-to-dos" },
            { keys: ["Shift", "Tab"], to: "screen" },
            { keys: ["Tab"], to: "screen" },
            { keys: ["Shift", "Tab"], to: "run" },
        ];
        for (const { keys, to } of moves) {
            for (const key of keys) {
                await page.keyboard.down(key);
            }
            for (const key of keys.slice().reverse()) {
                await page.keyboard.up(key);
            }
            assert.equal(await focused_id(page), to, "after " + keys.join("-"));
        }
        assert.equal(await page.$eval("#tab-to-dos", (button) => button.getAttribute("aria-pressed")), "true");
        await page.$eval("#tab-to-dos", (button) => button.click());
    });

    describe("on a narrow screen the page reflows: no sideways scroll, the whole screen in view", () => {
        for (const width of [320, 360]) {
            test(width + " px wide", async () => {
                await page.setViewport({ width, height: 640 });
                try {
                    const layout = await page.evaluate(() => {
                        const screen = document.getElementById("screen").getBoundingClientRect();
                        return { page: document.documentElement.scrollWidth, window: window.innerWidth,
                            left: screen.left, right: screen.right, width: screen.width, height: screen.height };
                    });
                    assert.ok(layout.page <= layout.window, JSON.stringify(layout));
                    assert.ok(layout.left >= 0 && layout.right <= layout.window, JSON.stringify(layout));
                    assert.ok(Math.abs(layout.width / layout.height - 640 / 400) < 0.02, JSON.stringify(layout));
                } finally {
                    await page.setViewport({ width: 720, height: 760 });
                }
            });
        }
    });

    test("three Runs sent at once make one run, on one worker beside the spare", async () => {
        await page.select("#program", "3");
        await empty_the_field(page);
        await page.type("#tail", "once");
        await page.$eval("#run-form", (form) => {
            form.requestSubmit();
            form.requestSubmit();
            form.requestSubmit();
        });
        await wait_for_line(page, "NOW EXECUTING PROGRAM3 once");
        await sleep(settle_ms);
        assert.equal(emulator_workers(page), 2);
        assert.deepEqual((await transcript(page)).filter((line) => line.startsWith("NOW EXECUTING")),
            ["NOW EXECUTING PROGRAM3 once"]);
        await page.focus("#screen");
        await page.keyboard.press("Space");
        await wait_for_exit_code(page);
    });

    test("a Run sent while the page loads is booted with the DOS of the opening, whose AUTOEXEC runs it", async () => {
        const loading = await browser.newPage();
        let workers = 0;
        loading.on("workercreated", () => workers++);
        try {
            // Sent as page.js ends, by its last assignment, before any task
            // of the page's own has run: DOS has not begun to boot.
            await loading.evaluateOnNewDocument(() => Object.defineProperty(window, "dos_run_files", {
                configurable: true,
                set(value) {
                    Object.defineProperty(window, "dos_run_files", { value, writable: true, configurable: true });
                    document.getElementById("run-form").requestSubmit();
                },
            }));
            await loading.goto(origin + "/");
            await wait_for_announce(loading);
            assert.deepEqual(await lines_from(loading, "C:\\>if exist RUN.BAT", 3),
                ["C:\\>if exist RUN.BAT call RUN.BAT", "", "NOW EXECUTING PROGRAM1 /X hello"]);
            assert.equal(await shown(loading, "#state"), "running PROGRAM1");
            assert.ok(await page_is_shown(loading));
            await loading.focus("#screen");
            await loading.keyboard.press("Space");
            await wait_for_exit_code(loading);
            assert.equal(await shown(loading, "#exit-code"), "0");
            const run_files = await loading.evaluate(() => window.dos_run_files());
            assert.deepEqual(Object.keys(run_files).sort(), ["RUN.BAT", "TAIL.DAT"]);
            assert.deepEqual(summary(await files_on_c(loading)),
                summary({ ...files_at_start, ...run_files }), "the files on C:");
            await sleep(settle_ms);
            assert.equal(workers, 2, "the opening DOS's worker and the spare's");
        } finally {
            await loading.close();
        }
    });

    test("the page is shown even when the emulator never starts", async () => {
        const stalled = await browser.newPage();
        try {
            await stalled.setRequestInterception(true);
            // The WebAssembly is asked for and never answered.
            stalled.on("request", (request) => {
                if (!request.url().endsWith("/wdosbox.wasm")) {
                    request.continue();
                }
            });
            await stalled.goto(origin + "/", { waitUntil: "domcontentloaded" });
            await wait_in_page(stalled, "the page to be shown", body_displayed);
            assert.equal(await shown(stalled, "#state"), "loading");
        } finally {
            await stalled.close();
        }
    });

    describe("every Run gets a DOS nothing has run on", () => {
        // Each row makes a mark on C: at the prompt after its first run;
        // `at_once` sends the second Run as soon as the first has started,
        // while the spare for it is still booting.
        const rows = [
            { name: "two Runs in a row, the second on the spare that booted meanwhile", at_once: false },
            { name: "a Run while the spare is still booting waits for it", at_once: true },
        ];
        for (const row of rows) {
            test(row.name, async () => {
                const requests_before = requests.length;
                await page.select("#program", "1");
                await empty_the_field(page);
                await page.type("#tail", "first");
                await run_from_form(page);
                assert.ok(emulator_workers(page) <= 2);
                if (!row.at_once) {
                    await wait_for_announce(page);
                    await page.focus("#screen");
                    await page.keyboard.press("Space");
                    await wait_for_exit_code(page);
                    await page.keyboard.type("copy program1.exe mark.txt\n");
                    await wait_in_page(page, "MARK.TXT on C:", async () => ((await window.dos_machine().fsTree()).nodes ?? [])
                        .some((node) => node.name === "MARK.TXT"));
                }
                await empty_the_field(page);
                await page.type("#tail", "second");
                await run_from_form(page);
                await wait_for_announce(page);
                assert.ok(emulator_workers(page) <= 2);
                assert.deepEqual((await transcript(page)).filter((line) => line.startsWith("NOW EXECUTING")),
                    ["NOW EXECUTING PROGRAM1 second"]);
                await page.focus("#screen");
                await page.keyboard.press("Space");
                await wait_for_exit_code(page);
                assert.equal(await shown(page, "#exit-code"), "0");
                const run_files = await page.evaluate(() => window.dos_run_files());
                assert.deepEqual(summary(await files_on_c(page)),
                    summary({ ...files_at_start, ...run_files }), "the files on C:");
                await sleep(settle_ms);
                assert.equal(emulator_workers(page), 2);
                // The emulator's files came once, when the page opened.
                assert.deepEqual(requests.slice(requests_before).filter((url) => !url.startsWith("blob:")), []);
            });
        }
    });

    describe("a tail from the form reaches the program byte for byte, and nothing else runs", () => {
        for (const tail of tails) {
            test(tail.name, async () => {
                await page.select("#program", "1");
                await fill_the_field(page, tail.insertions);
                const field = tail.field ?? tail.insertions.join("");
                assert.equal(await shown(page, "#tail"), field);
                assert.equal(await shown(page, "#tail-left"),
                    (126 - cp437_bytes(field).length) + " of 126 left");
                assert.match(await shown(page, "#tail-refusal"), tail.refused ?? /^$/);
                await run_from_form(page);

                await wait_for_announce(page);
                await wait_for_screen(page, glyphs, announce_on_screen(1, field));
                const announce = "NOW EXECUTING PROGRAM1 " + field.replace(/^[ \t]+/, "");
                if (printable_ascii.test(field)) {
                    assert.deepEqual(await lines_from(page, "NOW EXECUTING", 2), [announce, ""]);
                }
                await sleep(settle_ms);
                assert.equal(await shown(page, "#exit-code"), "none yet", "it ended with no key");

                await page.focus("#screen");
                await page.keyboard.press("Space");
                await wait_for_exit_code(page);
                assert.equal(await shown(page, "#exit-code"), "0");
                const lines = await transcript(page);
                const after_announce = lines.slice(lines.findIndex((line) => line.startsWith("NOW EXECUTING")) + 1);
                assert.deepEqual(after_announce.slice(0, 4), ["", "PRESS ANY KEY TO CONTINUE -->", "", "00 00"]);

                const run_files = await page.evaluate(() => window.dos_run_files());
                assert.deepEqual(summary(await files_on_c(page)),
                    summary({ ...files_at_start, ...run_files }), "the files on C:");
                assert.deepEqual(Buffer.from(run_files["TAIL.DAT"]), cp437_bytes(field));
                assert.deepEqual((await transcript(page)).slice(lines.length - after_announce.length + 4)
                    .filter((line) => line !== ""), [], "what DOS wrote after the program");

            });
        }
    });

    test("the DOS prompt stays a real prompt: a command typed there runs, with DOS's redirection", async () => {
        await page.focus("#screen");
        // The page sends key positions: Shift is a key of its own.
        await page.keyboard.type("program3 typed ");
        await page.keyboard.down("Shift");
        await page.keyboard.press("Period");
        await page.keyboard.up("Shift");
        await page.keyboard.type(" out.txt\n");
        await wait_for_line(page, "NOW EXECUTING PROGRAM3 typed");
        await page.keyboard.press("Enter");
        // The shell closes OUT.TXT once the program has ended.
        const wanted = "NOW EXECUTING PROGRAM3 typed\r\n\r\nPRESS ANY KEY TO CONTINUE -->\r\n\r\n";
        let out = "";
        for (const deadline = Date.now() + wait_bound_ms(); out !== wanted && Date.now() < deadline;) {
            await sleep(50);
            out = await page.evaluate(async () => {
                const machine = window.dos_machine();
                const names = ((await machine.fsTree()).nodes ?? []).map((node) => node.name);
                return names.includes("OUT.TXT") ? String.fromCharCode(...await machine.fsReadFile("OUT.TXT")) : "";
            });
        }
        assert.equal(out, wanted, "OUT.TXT, once the program has ended");
    });

    test("PAGERUN refuses a tail file of more than 126 bytes rather than cut it", async () => {
        await page.evaluate((bytes) => window.dos_machine().fsWriteFile("LONG.DAT", new Uint8Array(bytes)),
            Array.from(Buffer.from(letters(127))));
        await page.focus("#screen");
        await page.keyboard.type("pagerun program1.exe long.dat\n");
        await wait_for_line(page, "PAGERUN FAILED");
        assert.deepEqual(await lines_from(page, "C:\\>pagerun program1.exe long.dat", 2),
            ["C:\\>pagerun program1.exe long.dat", "PAGERUN FAILED"]);
    });

    describe("the numeric keypad", () => {
        // A keypad key as the browser gives it with the visitor's NumLock
        // on: the character in `key`. (Puppeteer's own keypad keys are those
        // of NumLock off: Numpad4 is ArrowLeft.)
        async function press_with_numlock_on(code, key) {
            const cdp = await page.createCDPSession();
            const event = { code, key, text: key, unmodifiedText: key, location: 3,
                windowsVirtualKeyCode: key.charCodeAt(0) };
            await cdp.send("Input.dispatchKeyEvent", { ...event, type: "keyDown" });
            await cdp.send("Input.dispatchKeyEvent", { ...event, type: "keyUp" });
            await cdp.detach();
        }

        test("digits, signs and Enter of the keypad at the DOS prompt, and a digit at the program's", async () => {
            await at_the_dos_prompt(page);
            await page.keyboard.type("program2 ");
            for (const [code, key] of [["Numpad7", "7"], ["Numpad0", "0"], ["NumpadDecimal", "."],
                ["Numpad5", "5"]]) {
                await press_with_numlock_on(code, key);
            }
            for (const code of ["NumpadAdd", "NumpadSubtract", "NumpadMultiply", "NumpadDivide"]) {
                await page.keyboard.press(code);
            }
            await page.keyboard.press("NumpadEnter");
            const announce = "NOW EXECUTING PROGRAM2 70.5+-*/";
            await wait_for_line(page, announce);
            // NumLock is no character: the program goes on waiting, and its
            // prompt's line stays open.
            await page.keyboard.press("NumLock");
            await sleep(settle_ms);
            assert.deepEqual(await lines_from(page, announce, 3), [announce, ""]);
            await press_with_numlock_on("Numpad3", "3");
            await wait_in_page(page, "the prompt's line and the line end after it", (line) => {
                const lines = window.dos_transcript();
                return lines.length - lines.indexOf(line) >= 4;
            }, announce);
            assert.deepEqual(await lines_from(page, announce, 4),
                [announce, "", "PRESS ANY KEY TO CONTINUE -->", ""]);
        });

        test("with NumLock off the keypad's digits are the cursor keys", async () => {
            await at_the_dos_prompt(page);
            await page.keyboard.type("program2 ab");
            await page.keyboard.press("Numpad4");  // ArrowLeft
            await page.keyboard.type("x");
            await page.keyboard.press("Numpad1");  // End
            await press_with_numlock_on("Numpad9", "9");
            await page.keyboard.press("Enter");
            await wait_for_line(page, "NOW EXECUTING PROGRAM2 axb9");
        });
    });

    test("the page credits the emulator and links to its notice and licence, which are served", async () => {
        const emulators_metadata = JSON.parse(
            fs.readFileSync(path.join(emulators_package, "package.json"), "utf8"));
        const credit = await page.$eval("a[href$='NOTICE.txt']", (link) => ({
            href: link.href, line: link.closest("p").textContent }));
        assert.match(credit.line, /DOSBox/);
        assert.match(credit.line, /emulators/);
        const notice = await page.evaluate(async (href) => {
            const response = await fetch(href);
            return { status: response.status, type: response.headers.get("Content-Type"),
                text: await response.text() };
        }, credit.href);
        assert.equal(notice.status, 200);
        assert.match(notice.type, /^text\/plain/);
        for (const named of ["emulators/emulators.js", "emulators/wdosbox.js", "emulators/wdosbox.wasm",
            "emulators " + emulators_metadata.version, "GPL-2.0", "emulators/LICENSE.txt", "MIT"]) {
            assert.ok(notice.text.includes(named), "the notice does not name " + named + ":\n" + notice.text);
        }
        // The project's own LICENSE.txt beside the notice, not the emulator's.
        assert.match(notice.text, /(?<!\/)LICENSE\.txt/, "the notice does not name LICENSE.txt");
        const served = (file) => page.evaluate(async (href, file) => {
            const response = await fetch(new URL(file, href));
            return { status: response.status, type: response.headers.get("Content-Type"),
                text: await response.text() };
        }, credit.href, file);
        const licence = await served("emulators/LICENSE.txt");
        assert.equal(licence.status, 200);
        assert.equal(licence.text, fs.readFileSync(path.join(emulators_package, "LICENSE"), "utf8"));
        assert.match(licence.text, /^\s*GNU GENERAL PUBLIC LICENSE\s+Version 2, June 1991/);
        const own_licence = await served("LICENSE.txt");
        assert.equal(own_licence.status, 200);
        assert.match(own_licence.type, /^text\/plain/);
        assert.equal(own_licence.text,
            fs.readFileSync(path.join(__dirname, "..", "..", "LICENSE"), "utf8"));
        assert.match(own_licence.text, /^MIT License\n/);
    });
});
