// Runs PROGRAM1.EXE ... PROGRAM3.EXE in DOSBox, compiled to WebAssembly and
// run in a worker by the emulators package. Every run starts DOS afresh from
// the bundle, whose AUTOEXEC calls the RUN.BAT that the page adds. RUN.BAT
// names only the program and TAIL.DAT: PAGERUN starts the program with DOS's
// EXEC and the bytes of TAIL.DAT as its command tail, so no shell ever reads
// the tail, and | < > % and the rest reach the program as typed.
"use strict";

emulators.pathPrefix = "emulators/";

const bundle_url = "programs.jsdos";
const tail_file = "TAIL.DAT";

// The PSP holds the tail from offset 81h to FFh, and its last byte must be
// the carriage return that ends it.
const most_tail_bytes = 126;

// Code page 437, the PC's own character set: 00h to 7Fh are ASCII, and
// these are 80h to FFh.
const code_page_437_upper_half =
    "ÇüéâäàåçêëèïîìÄÅ" + // 80h
    "ÉæÆôöòûùÿÖÜ¢£¥₧ƒ" + // 90h
    "áíóúñÑªº¿⌐¬½¼¡«»" + // A0h
    "░▒▓│┤╡╢╖╕╣║╗╝╜╛┐" + // B0h
    "└┴┬├─┼╞╟╚╔╩╦╠═╬╧" + // C0h
    "╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀" + // D0h
    "αßΓπΣσµτΦΘΩδ∞φε∩" + // E0h
    "≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0"; // F0h
const code_page_437 = new Map(
    [...code_page_437_upper_half].map((character, index) => [character, 0x80 + index]));

// The text's bytes in code page 437, and the characters that it lacks. An
// accent typed as a character of its own joins its letter first.
function encode_tail(text) {
    const bytes = [];
    const missing = [];
    for (const character of text.normalize("NFC")) {
        const code = character.codePointAt(0);
        const byte = code < 0x80 ? code : code_page_437.get(character);
        if (byte !== undefined) {
            bytes.push(byte);
        } else if (!missing.includes(character)) {
            missing.push(character);
        }
    }
    return { bytes: Uint8Array.from(bytes), missing };
}

function describe_character(character) {
    const code = character.codePointAt(0).toString(16).toUpperCase().padStart(4, "0");
    return "\u201c" + character + "\u201d (U+" + code + ")";
}

// Why the text cannot be the tail, or null when it can.
function tail_problem(text) {
    const { bytes, missing } = encode_tail(text);
    if (missing.length > 0) {
        return missing.map(describe_character).join(", ") + (missing.length === 1 ? " is" : " are") +
            " not in code page 437, the character set of DOS here";
    }
    if (bytes.length > most_tail_bytes) {
        return "that makes " + bytes.length + " characters, and DOS's command tail holds " +
            most_tail_bytes;
    }
    return null;
}

// The emulator takes the key numbering of GLFW; the page gets DOM key codes.
const numlock_key = 282;
const shift_keys = [340, 344];
const control_and_alt_keys = [341, 342, 345, 346];
const key_numbers = (() => {
    const keys = {
        Space: 32, Quote: 39, Comma: 44, Minus: 45, Period: 46, Slash: 47,
        Semicolon: 59, Equal: 61, BracketLeft: 91, Backslash: 92,
        BracketRight: 93, Backquote: 96, Escape: 256, Enter: 257, Tab: 258,
        Backspace: 259, Insert: 260, Delete: 261, ArrowRight: 262,
        ArrowLeft: 263, ArrowDown: 264, ArrowUp: 265, PageUp: 266,
        PageDown: 267, Home: 268, End: 269, CapsLock: 280, NumLock: numlock_key,
        NumpadDecimal: 330, NumpadDivide: 331, NumpadMultiply: 332,
        NumpadSubtract: 333, NumpadAdd: 334, NumpadEnter: 335,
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

// The keypad keys that NumLock turns from cursor keys into digits and the point.
const numlock_keypad = new Set(["Numpad0", "Numpad1", "Numpad2", "Numpad3", "Numpad4",
    "Numpad5", "Numpad6", "Numpad7", "Numpad8", "Numpad9", "NumpadDecimal"]);

// How EXITCODE and PAGERUN report the termination type (INT 21h AH=4Dh, AH).
const endings = { "00": "", "01": " (Ctrl-C)", "02": " (critical error)", "03": " (stayed resident)" };

const state_output = document.getElementById("state");
const exit_code_output = document.getElementById("exit-code");
const run_button = document.getElementById("run");
const tail_input = document.getElementById("tail");
const tail_left_output = document.getElementById("tail-left");
const tail_refusal_output = document.getElementById("tail-refusal");

let bundle = null;
let ci = null;
let transcript = [];
let partial_line = "";
let run_files = [];
// What the emulated keyboard has: the keys held down, and the BIOS's
// NumLock, which DOSBox starts off.
let held_keys = new Set();
let emulated_numlock = false;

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

// The field holds only what can be the tail: an edit that would make it
// anything else is undone, and the reason shown beside it until the next
// Run. A field that cuts or changes text in silence is what this avoids.
let accepted_tail = tail_input.value;
let selection_before_edit = [0, 0];

function show_tail_left() {
    const left = most_tail_bytes - encode_tail(accepted_tail).bytes.length;
    tail_left_output.value = left + " of " + most_tail_bytes + " left";
}

function refuse_tail(reason) {
    tail_refusal_output.value = "Refused: " + reason + ".";
}

function check_tail_edit() {
    const problem = tail_problem(tail_input.value);
    if (problem === null) {
        accepted_tail = tail_input.value;
    } else {
        tail_input.value = accepted_tail;
        tail_input.setSelectionRange(...selection_before_edit);
        refuse_tail(problem);
    }
    show_tail_left();
}

function note_selection() {
    selection_before_edit = [tail_input.selectionStart, tail_input.selectionEnd];
}

tail_input.addEventListener("beforeinput", (event) => {
    if (!event.isComposing) {
        note_selection();
    }
    // A one-line field would make a line break a blank.
    const inserted = event.data ?? event.dataTransfer?.getData("text/plain") ?? "";
    if (/[\r\n]/.test(inserted)) {
        event.preventDefault();
        refuse_tail("a line break cannot go in a command tail");
    }
});
tail_input.addEventListener("compositionstart", note_selection);
tail_input.addEventListener("input", (event) => {
    if (!event.isComposing) {
        check_tail_edit();
    }
});
tail_input.addEventListener("compositionend", check_tail_edit);

// RUN.BAT names the program and the tail's file, never the tail itself.
function files_for_run(program_number, tail_bytes) {
    const batch = ["@echo off", "PAGERUN PROGRAM" + program_number + ".EXE " + tail_file,
        "echo on", ""].join("\r\n");
    return [
        { path: "RUN.BAT", contents: new TextEncoder().encode(batch) },
        { path: tail_file, contents: tail_bytes },
    ];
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

function press_key(key_number, pressed) {
    ci.sendKeyEvent(key_number, pressed);
    if (pressed) {
        held_keys.add(key_number);
    } else {
        held_keys.delete(key_number);
    }
}

// The browser's event.key says what the visitor's own NumLock made of a
// keypad key: a character, or a cursor key by name. The emulated BIOS
// decides from its own NumLock, inverted while Shift is down, as on a PC;
// where the two would differ, the page presses NumLock for the visitor
// first. It leaves NumLock alone under Ctrl, where NumLock is Pause, and
// under Alt, which types a character by its number on the keypad.
function match_numlock(event) {
    if (control_and_alt_keys.some((key) => held_keys.has(key))) {
        return;
    }
    const shifted = shift_keys.some((key) => held_keys.has(key));
    const wanted = (event.key.length === 1) !== shifted;
    if (wanted !== emulated_numlock) {
        press_key(numlock_key, true);
        press_key(numlock_key, false);
        emulated_numlock = wanted;
    }
}

function send_key(event, pressed) {
    const key_number = key_numbers[event.code];
    if (ci === null || key_number === undefined) {
        return;
    }
    if (pressed && numlock_keypad.has(event.code)) {
        match_numlock(event);
    }
    if (pressed && key_number === numlock_key && !held_keys.has(numlock_key)) {
        emulated_numlock = !emulated_numlock;
    }
    press_key(key_number, pressed);
    event.preventDefault();
}

async function start_dos(files) {
    run_button.disabled = true;
    if (ci !== null) {
        const previous = ci;
        ci = null;
        await previous.exit();
    }
    transcript = [];
    partial_line = "";
    run_files = files;
    held_keys = new Set();
    emulated_numlock = false;
    exit_code_output.value = "none yet";

    const canvas = fresh_canvas();
    // The worker takes the buffers over.
    const init = [bundle.slice(), ...files.map((file) => ({ ...file, contents: file.contents.slice() }))];
    ci = await emulators.dosboxWorker(init, { canvas: canvas.transferControlToOffscreen() });
    ci.events().onStdout(take_stdout);
    canvas.focus();
    run_button.disabled = false;
}

document.getElementById("run-form").addEventListener("submit", async (event) => {
    event.preventDefault();
    const program_number = document.getElementById("program").value;
    // The field's text is checked as it is typed; this catches one that
    // the browser put back without an edit.
    const problem = tail_problem(tail_input.value);
    if (problem !== null || !/^[123]$/.test(program_number)) {
        refuse_tail(problem ?? "there is no PROGRAM" + program_number);
        return;
    }
    tail_refusal_output.value = "";
    show_state("running PROGRAM" + program_number);
    await start_dos(files_for_run(program_number, encode_tail(tail_input.value).bytes));
});

(async () => {
    try {
        show_tail_left();
        show_state("loading");
        bundle = new Uint8Array(await (await fetch(bundle_url)).arrayBuffer());
        await start_dos([]);
        show_state("at the DOS prompt");
    } catch (error) {
        show_state("failed: " + error.message);
        throw error;
    }
})();

// For the browser test: what DOS wrote, line by line; the emulator's
// command interface, for the files on C: and the screen; and the files that
// the page put on C: for the run, by name.
window.dos_transcript = () => transcript.slice();
window.dos_machine = () => ci;
window.dos_run_files = () => Object.fromEntries(
    run_files.map((file) => [file.path, Array.from(file.contents)]));
