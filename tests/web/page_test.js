// The page in a real browser: headless Chromium loads it from a local
// server, runs PROGRAM2 through the form and answers its prompt with a key
// sent to the page, then types a command at the DOS prompt.
//   node page_test.js WEB_DIR [CHROMIUM_EXECUTABLE]
// The lines DOS wrote come from the emulator's output events, which the page
// collects; the screenshot goes to WEB_DIR/screenshot.png.
"use strict";
const assert = require("node:assert/strict");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { test } = require("node:test");

const web_dir = path.resolve(process.argv[2]);
const web_sources = path.join(__dirname, "..", "..", "web");
const puppeteer = require(path.join(web_sources, "node_modules", "puppeteer-core"));
const { serve } = require(path.join(web_sources, "serve.js"));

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

// Generous: only a hung emulator should ever reach it.
const wait_limit_ms = 60000;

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

function transcript(page) {
    return page.evaluate(() => window.dos_transcript?.() ?? []);
}

// Waits for `condition` in the page; on a timeout, says what DOS had written.
async function wait_in_page(page, condition, ...args) {
    try {
        await page.waitForFunction(condition, { timeout: wait_limit_ms }, ...args);
    } catch (error) {
        error.message += "\nDOS wrote:\n" + (await transcript(page)).join("\n");
        throw error;
    }
}

function wait_for_line(page, line) {
    return wait_in_page(page, (wanted) => window.dos_transcript().includes(wanted), line);
}

function wait_for_exit_code(page) {
    return wait_in_page(page, () => document.getElementById("exit-code").value !== "none yet");
}

function exit_code_shown(page) {
    return page.$eval("#exit-code", (output) => output.value);
}

// Picks the program and types the tail in the form, as a visitor would.
async function run_from_form(page, program_number, tail) {
    await page.select("#program", program_number);
    await page.$eval("#tail", (input) => { input.value = ""; });
    await page.type("#tail", tail);
    await page.click("#run");
}

// `count` lines from the first one that starts with `first`.
async function lines_from(page, first, count) {
    const lines = await transcript(page);
    const start = lines.findIndex((line) => line.startsWith(first));
    assert.notEqual(start, -1, first + " not in:\n" + lines.join("\n"));
    return lines.slice(start, start + count);
}

test("the page runs the real executables in DOSBox", async (t) => {
    const server = await serve(web_dir, 0);
    const origin = "http://127.0.0.1:" + server.address().port;
    const user_data_dir = fs.mkdtempSync(path.join(os.tmpdir(), "programs-web-chromium-"));
    const browser = await puppeteer.launch({
        executablePath: find_chromium(),
        ignoreDefaultArgs: true,
        args: chromium_flags(user_data_dir),
    });
    t.after(async () => {
        await browser.close();
        server.close();
        fs.rmSync(user_data_dir, { recursive: true, force: true });
    });

    const page = await browser.newPage();
    await page.setViewport({ width: 680, height: 620 });
    const foreign_requests = [];
    page.on("request", (request) => {
        const url = request.url();
        if (!url.startsWith(origin + "/") && !url.startsWith("blob:" + origin + "/") &&
            !url.startsWith("data:")) {
            foreign_requests.push(url);
        }
    });
    const page_errors = [];
    page.on("pageerror", (error) => page_errors.push(error.message));

    const loaded_at = Date.now();
    await page.goto(origin + "/");
    await wait_in_page(page, () => !document.getElementById("run").disabled);

    await t.test("a run picked in the form announces its tail and waits at its prompt", async () => {
        await run_from_form(page, "2", " /X hello");
        await wait_for_line(page, "NOW EXECUTING PROGRAM2 /X hello");
        console.log("from loading the page to PROGRAM2's announce: " +
            (Date.now() - loaded_at) + " ms");
        assert.equal(await exit_code_shown(page), "none yet");
        assert.equal(await page.$eval("#state", (output) => output.value), "running PROGRAM2");
        // A moment for the worker to paint the prompt, for the picture only.
        await new Promise((resolve) => setTimeout(resolve, 500));
        await page.screenshot({ path: path.join(web_dir, "screenshot.png") });
    });

    await t.test("a key sent to the page ends the run, and exit code 0 is shown", async () => {
        await page.focus("#screen");
        await page.keyboard.press("Space");
        await wait_for_exit_code(page);
        assert.equal(await exit_code_shown(page), "0");
        assert.deepEqual(await lines_from(page, "NOW EXECUTING", 5), [
            "NOW EXECUTING PROGRAM2 /X hello",
            "",
            "PRESS ANY KEY TO CONTINUE -->",
            "",
            "00 00",
        ]);
    });

    await t.test("a command typed at the DOS prompt runs", async () => {
        await page.focus("#screen");
        // The page sends key positions without Shift, so DOS sees lower case.
        await page.keyboard.type("program3 typed\n");
        await wait_for_line(page, "NOW EXECUTING PROGRAM3 typed");
        await page.keyboard.press("Enter");
        await wait_in_page(page, () => {
            const lines = window.dos_transcript();
            return lines.length - lines.indexOf("NOW EXECUTING PROGRAM3 typed") >= 4;
        });
        assert.deepEqual(await lines_from(page, "NOW EXECUTING PROGRAM3", 4),
            ["NOW EXECUTING PROGRAM3 typed", "", "PRESS ANY KEY TO CONTINUE -->", ""]);
    });

    await t.test("a tail from the form reaches the program as typed, % included", async () => {
        await run_from_form(page, "1", "100% %1 %%");
        await wait_for_line(page, "NOW EXECUTING PROGRAM1 100% %1 %%");
    });

    assert.deepEqual(foreign_requests, []);
    assert.deepEqual(page_errors, []);
});
