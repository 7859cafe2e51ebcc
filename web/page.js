// Runs PROGRAM1.EXE ... PROGRAM3.EXE in DOSBox, compiled to WebAssembly and
// run in a worker by the emulators package. Every run gets a DOS that
// nothing has run on, booted from the bundle and waiting at its prompt: the
// one started on opening, or a spare booted in the background while the
// last run went on. The page puts GO.BAT and TAIL.DAT on its C: and types
// GO. GO.BAT names only the program and the files: PAGERUN starts the
// program with DOS's EXEC and the bytes of TAIL.DAT as its command tail, so
// no shell ever reads the tail, and | < > % and the rest reach the program
// as typed. PAGERUN then leaves the exit code in RESULT.DAT, which the page
// reads once and deletes: DOS's own output cannot stand in for it.
"use strict";

const emulator_dir = "emulators/";
emulators.pathPrefix = emulator_dir;

const bundle_url = "programs.jsdos";
const tail_file = "TAIL.DAT";
const result_file = "RESULT.DAT";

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
const endings = ["", " (Ctrl-C)", " (critical error)", " (stayed resident)"];

const state_output = document.getElementById("state");
const exit_code_output = document.getElementById("exit-code");
const run_button = document.getElementById("run");
const tail_input = document.getElementById("tail");
const tail_left_output = document.getElementById("tail-left");
const tail_refusal_output = document.getElementById("tail-refusal");
const tab_button = document.getElementById("tab-to-dos");
const screen_text = document.getElementById("screen-text");
// Each DOS paints a canvas of its own, made from this one.
const screen_model = document.getElementById("screen").cloneNode(false);

let bundle = null;
// The DOS on the screen, and the spare: booting or booted, nothing run on it.
let shown_dos = null;
let spare_dos = null;
// Settles once the spare that a used DOS asked for has begun to boot.
let spare_booting = Promise.resolve();
// Set from a Run's start until its program has been started: a second Run
// then is refused, whatever sent it.
let run_starting = false;
let run_files = [];

function show_state(text) {
    state_output.value = text;
}

// The package fetches the worker's script on every start, from its path
// prefix. The opening DOS starts from the file; once it is up, the page
// fetches the script once more, into memory, and every later start takes
// that copy. (The package took the prefix of the WebAssembly, compiled once,
// on the first start.)
let worker_script_in_memory = null;
function keep_worker_script() {
    worker_script_in_memory ??= fetch_bytes(emulator_dir + emulators.wdosboxJs).then((script) => {
        emulators.pathPrefix = "";
        emulators.wdosboxJs = URL.createObjectURL(new Blob([script], { type: "text/javascript" }));
    }, (error) => {
        worker_script_in_memory = null;
        throw error;
    });
    return worker_script_in_memory;
}

// The page's head keeps it from being laid out (html.starting) until the
// emulator is extracting the opening DOS's bundle, or for 200 ms at most:
// every step of the emulator's start up to there runs on this thread, and
// the page's first layout would hold it up. From there the worker boots on
// its own for a while, and the page is laid out meanwhile.
function show_page() {
    document.documentElement.classList.remove("starting");
}

// Boots DOS from the bundle and `files`. The opening DOS paints the page's
// canvas; a spare, a canvas of its own that is not yet on the page.
// `started` settles once the worker's command interface is there; DOS keeps
// what is typed before its prompt in the BIOS's keyboard buffer.
function boot_dos(files = [], opening = false) {
    const canvas = opening ? document.getElementById("screen") : screen_model.cloneNode(false);
    canvas.addEventListener("keydown", (event) => send_key(dos, event, true));
    canvas.addEventListener("keyup", (event) => send_key(dos, event, false));
    canvas.addEventListener("blur", () => release_keys(dos));
    canvas.addEventListener("mousedown", () => canvas.focus());
    const dos = {
        ci: null, canvas, transcript: [], partial_line: "", fresh: true,
        // What its emulated keyboard has: the keys held down, and the BIOS's
        // NumLock, which DOSBox starts off.
        held_keys: new Set(), emulated_numlock: false,
        // Whether its run's result is still to be read, and a read is going
        // or wanted again.
        awaiting_result: files.length > 0, reading_result: false, read_again: false,
    };
    // The worker takes the bundle's buffer and the canvas over.
    const init = [bundle.slice(), ...files.map((file) => ({ path: file.path, contents: file.contents.slice() }))];
    const offscreen = canvas.transferControlToOffscreen();
    const options = opening ? { canvas: offscreen, onExtractProgress: show_page } : { canvas: offscreen };
    dos.started = (opening ? Promise.resolve() : keep_worker_script())
        .then(() => emulators.dosboxWorker(init, options))
        .then((ci) => {
            dos.ci = ci;
            ci.events().onStdout((text) => take_stdout(dos, text));
            return dos;
        });
    return dos;
}

// A DOS that something has run on, or that the visitor has typed at, is no
// longer fresh: a spare boots for the next Run, once `previous_ended`, so
// that no more than two workers run.
function use_dos(dos, previous_ended = Promise.resolve()) {
    if (dos.fresh) {
        dos.fresh = false;
        spare_booting = previous_ended.then(() => {
            if (spare_dos === null) {
                spare_dos = boot_dos();
            }
        });
    }
}

// Puts the DOS on the screen and ends the one there before; settles once
// that one's worker has ended, or failed to: a spare waits for this, and
// a failure must not keep every later Run waiting.
async function show_dos(dos) {
    const previous = shown_dos;
    if (!dos.canvas.isConnected) {
        document.getElementById("screen").replaceWith(dos.canvas);
    }
    shown_dos = dos;
    if (previous !== null && previous !== dos) {
        try {
            await (await previous.started).ci.exit();
        } catch (error) {
            console.error("ending the DOS shown before: " + error.message);
        }
    }
}

function text_line(line) {
    const element = document.createElement("div");
    element.textContent = line;
    return element;
}

// Lines that DOS wrote to the console, without the colour escapes of the
// start-up banner. The emulator hands them over a line at a time, once the
// line has ended: a prompt that waits on its line, such as the programs',
// comes with the key that ends it. The shown DOS's lines go to the page's
// text of the screen too.
function take_stdout(dos, text) {
    const lines = (dos.partial_line + text.replace(/\x1b\[[0-9;]*m/g, "")).split("\r\n");
    dos.partial_line = lines.pop();
    dos.transcript.push(...lines);
    if (dos === shown_dos) {
        screen_text.append(...lines.map(text_line));
    }
    if (dos.awaiting_result) {
        read_result(dos);
    }
}

// PAGERUN's RESULT.DAT: the exit code and the termination type, a byte
// each, written once the program has ended and before DOS's prompt comes
// back, so the output that follows finds it whole. Read once, for the run
// the page started, and deleted, so that C: is left as the run had it.
async function read_result(dos) {
    if (dos.reading_result) {
        dos.read_again = true;
        return;
    }
    dos.reading_result = true;
    do {
        dos.read_again = false;
        const names = ((await dos.ci.fsTree()).nodes ?? []).map((node) => node.name);
        const bytes = names.includes(result_file) ? await dos.ci.fsReadFile(result_file) : [];
        if (bytes.length === 2) {
            await dos.ci.fsDeleteFile(result_file);
            dos.awaiting_result = false;
            if (dos === shown_dos) {
                exit_code_output.value = bytes[0] + (endings[bytes[1]] ?? "");
                show_state("at the DOS prompt");
            }
        }
    } while (dos.read_again && dos.awaiting_result);
    dos.reading_result = false;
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

// The batch names the program and the files, never the tail itself. A Run
// on a booted DOS writes GO.BAT and types GO; it is not RUN.BAT, which the
// bundle's AUTOEXEC calls where it finds one, since files written before
// AUTOEXEC has reached that line would run twice, once from there and once
// as typed. A Run that comes before the opening DOS boots puts RUN.BAT on
// C: with the bundle, and AUTOEXEC calls it.
const typed_batch = "GO.BAT";
const boot_batch = "RUN.BAT";
function files_for_run(run_batch, program_number, tail_bytes) {
    const batch = ["@echo off", "PAGERUN PROGRAM" + program_number + ".EXE " + tail_file + " " +
        result_file, "echo on", ""].join("\r\n");
    return [
        { path: run_batch, contents: new TextEncoder().encode(batch) },
        { path: tail_file, contents: tail_bytes },
    ];
}

function press_key(dos, key_number, pressed) {
    dos.ci.sendKeyEvent(key_number, pressed);
    if (pressed) {
        dos.held_keys.add(key_number);
    } else {
        dos.held_keys.delete(key_number);
    }
}

// A key held as the focus leaves the screen would stay down in DOS.
function release_keys(dos) {
    for (const key_number of dos.held_keys) {
        press_key(dos, key_number, false);
    }
}

// The browser's event.key says what the visitor's own NumLock made of a
// keypad key: a character, or a cursor key by name. The emulated BIOS
// decides from its own NumLock, inverted while Shift is down, as on a PC;
// where the two would differ, the page presses NumLock for the visitor
// first. It leaves NumLock alone under Ctrl, where NumLock is Pause, and
// under Alt, which types a character by its number on the keypad.
function match_numlock(dos, event) {
    if (control_and_alt_keys.some((key) => dos.held_keys.has(key))) {
        return;
    }
    const shifted = shift_keys.some((key) => dos.held_keys.has(key));
    const wanted = (event.key.length === 1) !== shifted;
    if (wanted !== dos.emulated_numlock) {
        press_key(dos, numlock_key, true);
        press_key(dos, numlock_key, false);
        dos.emulated_numlock = wanted;
    }
}

// Tab and Shift-Tab move the focus on, out of the screen, as anywhere on
// the page; with "Tab goes to DOS" pressed, Tab goes to DOS, and Shift-Tab
// still leaves.
function leaves_screen(event) {
    return event.code === "Tab" && (event.shiftKey || tab_button.getAttribute("aria-pressed") !== "true");
}

function send_key(dos, event, pressed) {
    const key_number = key_numbers[event.code];
    if (dos.ci === null || dos !== shown_dos || key_number === undefined || leaves_screen(event)) {
        return;
    }
    use_dos(dos);
    if (pressed && numlock_keypad.has(event.code)) {
        match_numlock(dos, event);
    }
    if (pressed && key_number === numlock_key && !dos.held_keys.has(numlock_key)) {
        dos.emulated_numlock = !dos.emulated_numlock;
    }
    press_key(dos, key_number, pressed);
    event.preventDefault();
}

tab_button.addEventListener("click", () => {
    tab_button.setAttribute("aria-pressed", tab_button.getAttribute("aria-pressed") === "true" ? "false" : "true");
});

function type_keys(dos, key_names) {
    for (const name of key_names) {
        press_key(dos, key_numbers[name], true);
        press_key(dos, key_numbers[name], false);
    }
}

// The shown DOS when nothing has run on it, else the spare, booted now if
// there is none; a spare still booting is waited for.
async function fresh_dos() {
    let dos = shown_dos;
    if (!dos.fresh) {
        await spare_booting;
        dos = spare_dos ?? boot_dos();
        spare_dos = null;
    }
    return dos.started;
}

async function start_run(program_number, tail_bytes) {
    const before_boot = shown_dos === null;
    run_files = files_for_run(before_boot ? boot_batch : typed_batch, program_number, tail_bytes);
    let dos;
    if (before_boot) {
        early_run_files = run_files;
        dos = await (await opening_dos).started;
    } else {
        dos = await fresh_dos();
    }
    use_dos(dos, show_dos(dos));
    // The text of the screen is the run's, from here on.
    screen_text.replaceChildren();
    exit_code_output.value = "none yet";
    if (!before_boot) {
        await Promise.all(run_files.map((file) => dos.ci.fsWriteFile(file.path, file.contents.slice())));
        dos.awaiting_result = true;
        type_keys(dos, ["KeyG", "KeyO", "Enter"]);
    }
    dos.canvas.focus();
}

document.getElementById("run-form").addEventListener("submit", async (event) => {
    event.preventDefault();
    if (run_starting) {
        return;
    }
    const program_number = document.getElementById("program").value;
    // The field's text is checked as it is typed; this catches one that
    // the browser put back without an edit.
    const problem = tail_problem(tail_input.value);
    if (problem !== null || !/^[123]$/.test(program_number)) {
        refuse_tail(problem ?? "there is no PROGRAM" + program_number);
        return;
    }
    run_starting = true;
    run_button.disabled = true;
    try {
        tail_refusal_output.value = "";
        show_state("running PROGRAM" + program_number);
        await start_run(program_number, encode_tail(tail_input.value).bytes);
    } catch (error) {
        show_state("failed: " + error.message);
    } finally {
        run_starting = false;
        run_button.disabled = false;
    }
});

async function fetch_bytes(url) {
    const response = await fetch(url);
    if (!response.ok) {
        throw new Error(url + ": " + response.status + " " + response.statusText);
    }
    return new Uint8Array(await response.arrayBuffer());
}

// The DOS started on opening, booted once the bundle is in, with the files
// of a Run that came before then.
let early_run_files = [];
const opening_dos = (async () => {
    bundle = await fetch_bytes(bundle_url);
    const dos = boot_dos(early_run_files, true);
    show_dos(dos);
    return dos;
})();

// Run is taken from the start: one that comes while DOS loads waits for it.
show_tail_left();
run_button.disabled = false;
(async () => {
    try {
        await (await opening_dos).started;
        if (!run_starting) {
            show_state("at the DOS prompt");
        }
        // A copy that fails to come is asked for again by the spare that
        // needs it, which reports the failure.
        keep_worker_script().catch(() => {});
    } catch (error) {
        show_page();
        show_state("failed: " + error.message);
        throw error;
    }
})();

// For the browser test: what DOS wrote, line by line; the emulator's
// command interface, for the files on C: and the screen; and the files that
// the page put on C: for the run, by name.
window.dos_transcript = () => shown_dos?.transcript.slice() ?? [];
window.dos_machine = () => shown_dos?.ci;
window.dos_run_files = () => Object.fromEntries(
    run_files.map((file) => [file.path, Array.from(file.contents)]));
