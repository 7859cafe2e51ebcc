// The executables in DOSBox-X, from Node, on each processor its cputype
// setting offers from the 8086 on: every program runs with a tail led by a
// blank and a tab, announces it, waits for F1 and ends with exit code 0.
//   PROGRAMS_JSDOS=BUNDLE node --test processors_test.js
// DOSBox-X comes from the page's emulators package; the bundle is the page's
// (web/build). What DOS wrote comes from the emulator's output events:
// nothing is redirected to a file, so DOSBox-X's occasional crash while
// closing a redirected standard output on exit cannot arise.
//
// It runs under node --test, in a process of its own, whose outcome comes
// from the subtests' reports: DOSBox-X's runtime sets the process's exit
// code to the emulator's own (0) when it stops, over the 1 that node's test
// runner sets for a failure.
"use strict";
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { test } = require("node:test");
const { wait_bound_ms, waited } = require("./bounds.js");

// The emulators package comes through NODE_PATH, from the build.
require("emulators");
const emulators = global.emulators;
emulators.pathPrefix = path.dirname(require.resolve("emulators")) + "/";

if (!process.env.PROGRAMS_JSDOS) {
    throw new Error("PROGRAMS_JSDOS names the page's bundle (web/build writes programs.jsdos)");
}
const bundle = new Uint8Array(fs.readFileSync(process.env.PROGRAMS_JSDOS));
// The emulator's key codes are GLFW's; F1 reaches DOS as 00h 3Bh.
const f1_key = 290;
// DOS hands the program the whole line after its name: a blank, a tab and
// the rest, the inner tab included.
const tail = " \t/X\thello";
const tail_shown = "/X\thello";

// Starts DOSBox-X on `cputype` with a RUN.BAT that runs `command` and then
// EXITCODE, with `files` on C: beside it; `echo.` ends EXITCODE's line, so
// it comes out at once.
async function start_run(cputype, command, files = []) {
    const config = await emulators.bundleConfig(bundle);
    config.dosboxConf = config.dosboxConf
        .replace(/^cputype=.*$/m, "cputype=" + cputype)
        .replace(/^core=.*$/m, "core=normal");
    const batch = ["@echo off", command, "EXITCODE", "echo.", ""].join("\r\n");
    const ci = await emulators.dosboxXNode([
        await emulators.bundleUpdateConfig(bundle, config),
        { path: "RUN.BAT", contents: new TextEncoder().encode(batch) },
        ...files,
    ]);
    const run = { ci, text: "", waiters: [] };
    ci.events().onStdout((text) => {
        run.text += text;
        run.waiters = run.waiters.filter((waiter) => !waiter());
    });
    return run;
}

// What the batch wrote from its first line on, once `pattern` shows up in
// it; past the bound, an error that says what it waited for.
function output_once(run, pattern, what) {
    const batch_output = () => {
        const start = run.text.indexOf("RUN.BAT\r\n");
        return start === -1 ? null : run.text.slice(start + "RUN.BAT\r\n".length);
    };
    const bound = wait_bound_ms();
    return new Promise((resolve, reject) => {
        const timer = setTimeout(() => reject(new Error(
            waited(bound) + " for " + what + "; DOS wrote:\n" + run.text)), bound);
        const check = () => {
            const output = batch_output();
            if (output === null || !pattern.test(output)) {
                return false;
            }
            clearTimeout(timer);
            resolve(output);
            return true;
        };
        if (!check()) {
            run.waiters.push(check);
        }
    });
}

const exit_code_line = /^[0-9A-F]{2} [0-9A-F]{2}\r\n/m;
// The program's first line and the empty one after it, whatever they say:
// a program that announces something else, or ends first, fails at once.
const first_two_lines = /\r\n\r\n/;

for (const cputype of ["8086", "80186", "286", "386"]) {
    for (const number of [1, 2, 3]) {
        const program = "PROGRAM" + number;
        test(program + " on cputype " + cputype + ": announces the tail, waits for F1, exits with code 0",
            async () => {
                const announce = "NOW EXECUTING " + program + " " + tail_shown + "\r\n\r\n";
                const run = await start_run(cputype, program + tail);
                try {
                    const first = await output_once(run, first_two_lines, "the program's first two lines");
                    assert.ok(first.startsWith(announce), "the run did not announce its tail; DOS wrote:\n" + first);
                    run.ci.simulateKeyPress(f1_key);
                    const output = await output_once(run, exit_code_line, "EXITCODE's line after F1");
                    assert.equal(output.slice(0, output.search(exit_code_line) + 7),
                        announce + "PRESS ANY KEY TO CONTINUE -->\r\n\r\n00 00\r\n");
                } finally {
                    await run.ci.exit();
                }
            });
    }
}

// Standard input redirected: the wait ends by itself where no key can
// come, or at the one key a file holds, with no key pressed. The programs
// read it alike, so PROGRAM1 stands for all three.
const inputs = [
    { name: "NUL", redirection: "< NUL", files: [] },
    { name: "an empty file", redirection: "< EMPTY.TXT", files: [{ path: "EMPTY.TXT", contents: new Uint8Array(0) }] },
    { name: "a file of one key", redirection: "< KEY.TXT",
        files: [{ path: "KEY.TXT", contents: new TextEncoder().encode("A") }] },
];

for (const input of inputs) {
    test("PROGRAM1 with standard input from " + input.name + ": ends its wait by itself, exits with code 0",
        async () => {
            const run = await start_run("386", "PROGRAM1 " + input.redirection, input.files);
            try {
                const output = await output_once(run, exit_code_line, "EXITCODE's line, with no key pressed");
                assert.equal(output.slice(0, output.search(exit_code_line) + 7),
                    "NOW EXECUTING PROGRAM1 \r\n\r\nPRESS ANY KEY TO CONTINUE -->\r\n\r\n00 00\r\n");
            } finally {
                await run.ci.exit();
            }
        });
}
