// Runs PROGRAM1.EXE ... PROGRAM3.EXE in DOSBox, compiled to WebAssembly and
// run in a worker by the emulators package. Every run starts DOS afresh from
// the bundle, with a RUN.BAT that the bundle's AUTOEXEC calls when present.
"use strict";

emulators.pathPrefix = "emulators/";

const bundle_url = "programs.jsdos";

// The emulator takes the key numbering of GLFW; the page gets DOM key codes.
const key_numbers = (() => {
    const keys = {
        Space: 32, Quote: 39, Comma: 44, Minus: 45, Period: 46, Slash: 47,
        Semicolon: 59, Equal: 61, BracketLeft: 91, Backslash: 92,
        BracketRight: 93, Backquote: 96, Escape: 256, Enter: 257, Tab: 258,
        Backspace: 259, Insert: 260, Delete: 261, ArrowRight: 262,
        ArrowLeft: 263, ArrowDown: 264, ArrowUp: 265, PageUp: 266,
        PageDown: 267, Home: 268, End: 269, CapsLock: 280, NumpadEnter: 335,
        ShiftLeft: 340, ControlLeft: 341, AltLeft: 342, ShiftRight: 344,
        ControlRight: 345, AltRight: 346,
    };
    for (let digit = 0; digit <= 9; digit++) {
        keys["Digit" + digit] = 48 + digit;
        keys["Numpad" + digit] = 320 + digit;
    }
    for (let letter = 0; letter < 26; letter++) {
        keys["Key" + String.fromCharCode(65 + letter)] = 65 + letter;
    }
    for (let f = 1; f <= 12; f++) {
        keys["F" + f] = 289 + f;
    }
    return keys;
})();

// How EXITCODE reports the termination type (INT 21h AH=4Dh, AH).
const endings = { "00": "", "01": " (Ctrl-C)", "02": " (critical error)", "03": " (stayed resident)" };

const state_output = document.getElementById("state");
const exit_code_output = document.getElementById("exit-code");
const run_button = document.getElementById("run");

let bundle = null;
let ci = null;
let transcript = [];
let partial_line = "";

function show_state(text) {
    state_output.value = text;
}

// Lines that DOS wrote to the console, without the colour escapes of the
// start-up banner. The emulator hands them over a line at a time.
function take_stdout(text) {
    const lines = (partial_line + text.replace(/\x1b\[[0-9;]*m/g, "")).split("\r\n");
    partial_line = lines.pop();
    for (const line of lines) {
        transcript.push(line);
        const exit_code = /^([0-9A-F]{2}) ([0-9A-F]{2})$/.exec(line.trim());
        if (exit_code) {
            exit_code_output.value = parseInt(exit_code[1], 16) + (endings[exit_code[2]] ?? "");
            show_state("at the DOS prompt");
        }
    }
}

// The tail goes to the shell as typed after the name; one that starts with
// no blank gets one, or it would run into the name. In a batch file % starts
// a parameter, and %% stands for % itself.
function run_batch(program_number, tail) {
    const separated_tail = tail === "" || /^[ \t]/.test(tail) ? tail : " " + tail;
    const command = "PROGRAM" + program_number + separated_tail.replace(/%/g, "%%");
    return ["@echo off", command, "EXITCODE", "echo on", ""].join("\r\n");
}

// A worker that renders takes the canvas over for good, so each start gets
// a new one.
function fresh_canvas() {
    const old_canvas = document.getElementById("screen");
    const canvas = old_canvas.cloneNode(false);
    old_canvas.replaceWith(canvas);
    canvas.addEventListener("keydown", (event) => send_key(event, true));
    canvas.addEventListener("keyup", (event) => send_key(event, false));
    canvas.addEventListener("mousedown", () => canvas.focus());
    return canvas;
}

function send_key(event, pressed) {
    const key_number = key_numbers[event.code];
    if (ci === null || key_number === undefined) {
        return;
    }
    ci.sendKeyEvent(key_number, pressed);
    event.preventDefault();
}

async function start_dos(batch) {
    run_button.disabled = true;
    if (ci !== null) {
        const previous = ci;
        ci = null;
        await previous.exit();
    }
    transcript = [];
    partial_line = "";
    exit_code_output.value = "none yet";

    const canvas = fresh_canvas();
    const files = [bundle.slice()];  // the worker takes the buffer over
    if (batch !== null) {
        files.push({ path: "RUN.BAT", contents: new TextEncoder().encode(batch) });
    }
    ci = await emulators.dosboxWorker(files, { canvas: canvas.transferControlToOffscreen() });
    ci.events().onStdout(take_stdout);
    canvas.focus();
    run_button.disabled = false;
}

document.getElementById("run-form").addEventListener("submit", async (event) => {
    event.preventDefault();
    const program_number = document.getElementById("program").value;
    const tail = document.getElementById("tail").value;
    show_state("running PROGRAM" + program_number);
    await start_dos(run_batch(program_number, tail));
});

(async () => {
    try {
        show_state("loading");
        bundle = new Uint8Array(await (await fetch(bundle_url)).arrayBuffer());
        await start_dos(null);
        show_state("at the DOS prompt");
    } catch (error) {
        show_state("failed: " + error.message);
        throw error;
    }
})();

// For the browser test: what DOS wrote, line by line.
window.dos_transcript = () => transcript.slice();
