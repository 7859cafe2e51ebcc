// The page's server as a command: it answers every request, hostile ones
// too, and goes on serving; it serves nothing whose real path leaves its
// folder; a repeated request for an unchanged file gets 304 and no body;
// a port it cannot listen on ends it with one line and exit status 1.
//   node serve_test.js
// Root reads any file whatever its mode, so as root the server runs as
// nobody (uid and gid 65534), from a copy of serve.js that nobody can read.
"use strict";
const assert = require("node:assert/strict");
const child_process = require("node:child_process");
const fs = require("node:fs");
const net = require("node:net");
const os = require("node:os");
const path = require("node:path");
const { test } = require("node:test");

const serve_source = path.join(__dirname, "..", "..", "web", "serve.js");
const nobody = process.getuid() === 0 ? { uid: 65534, gid: 65534 } : {};
// Generous: only a hung server should ever reach it.
const wait_limit_ms = 20000;
const outside_secret = "the secret outside the site\n";

// A folder that the server's user can enter, with serve.js beside it.
function make_site(t) {
    const top = fs.mkdtempSync(path.join(os.tmpdir(), "programs-serve-"));
    t.after(() => {
        for (const locked of [path.join(top, "site", "locked"), path.join(top, "site", "locked.txt")]) {
            fs.chmodSync(locked, 0o755);
        }
        fs.rmSync(top, { recursive: true, force: true });
    });
    fs.chmodSync(top, 0o755);
    const site = path.join(top, "site");
    fs.mkdirSync(path.join(site, "locked"), { recursive: true, mode: 0o755 });
    fs.writeFileSync(path.join(site, "readable.txt"), "readable\n", { mode: 0o644 });
    fs.writeFileSync(path.join(site, "empty.txt"), "", { mode: 0o644 });
    fs.writeFileSync(path.join(site, "locked.txt"), "locked\n", { mode: 0o644 });
    fs.writeFileSync(path.join(site, "locked", "inside.txt"), "inside\n", { mode: 0o644 });
    fs.chmodSync(path.join(site, "locked.txt"), 0);
    fs.chmodSync(path.join(site, "locked"), 0);
    // Beside the site, a file that the server's user could read, were it
    // let out, whatever the umask, and the links that lead there or stay inside.
    fs.mkdirSync(path.join(top, "outside"));
    fs.chmodSync(path.join(top, "outside"), 0o755);
    fs.writeFileSync(path.join(top, "outside", "secret.txt"), outside_secret);
    fs.chmodSync(path.join(top, "outside", "secret.txt"), 0o644);
    fs.symlinkSync(path.join(top, "outside", "secret.txt"), path.join(site, "link-out.txt"));
    fs.symlinkSync(path.join("..", "outside"), path.join(site, "folder-out"));
    fs.symlinkSync("readable.txt", path.join(site, "link-in.txt"));
    child_process.execFileSync("mkfifo", [path.join(site, "fifo")]);
    const serve_copy = path.join(top, "serve.js");
    fs.copyFileSync(serve_source, serve_copy);
    fs.chmodSync(serve_copy, 0o644);
    return { top, site, serve_copy };
}

function start_server(serve_copy, ...args) {
    return child_process.spawn(process.execPath, [serve_copy, ...args],
        { ...nobody, stdio: ["ignore", "pipe", "pipe"] });
}

// Everything the command wrote, and how it ended.
function finished(server) {
    let stdout = "";
    let stderr = "";
    server.stdout.on("data", (data) => { stdout += data; });
    server.stderr.on("data", (data) => { stderr += data; });
    return new Promise((resolve, reject) => {
        const timer = setTimeout(() => {
            server.kill();
            reject(new Error("still running after " + wait_limit_ms + " ms"));
        }, wait_limit_ms);
        server.on("close", (status) => {
            clearTimeout(timer);
            resolve({ status, stdout, stderr });
        });
    });
}

function served_port(server) {
    return new Promise((resolve, reject) => {
        let stdout = "";
        server.stdout.on("data", (data) => {
            stdout += data;
            const port = /http:\/\/127\.0\.0\.1:([0-9]+)\//.exec(stdout);
            if (port) {
                resolve(Number(port[1]));
            }
        });
        server.on("close", (status) => reject(new Error("the server ended with status " + status)));
    });
}

// The server on the folder until the test ends, and what it has written
// to standard error so far.
async function running_server(t, serve_copy, folder) {
    const server = start_server(serve_copy, folder, "0");
    const log = { stderr: "" };
    server.stderr.on("data", (data) => { log.stderr += data; });
    t.after(() => server.kill());
    return { server, port: await served_port(server), log };
}

// The body of a chunked answer: each chunk's size in hex on a line of its
// own, then its bytes, up to a chunk of size 0.
function dechunked(bytes) {
    const chunks = [];
    for (let at = 0; ;) {
        const line_end = bytes.indexOf("\r\n", at);
        const size = line_end === -1 ? 0 : parseInt(bytes.subarray(at, line_end).toString(), 16);
        if (!(size > 0)) {
            return Buffer.concat(chunks);
        }
        chunks.push(bytes.subarray(line_end + 2, line_end + 2 + size));
        at = line_end + 2 + size + 2;
    }
}

function parsed_answer(bytes) {
    const head_end = bytes.indexOf("\r\n\r\n");
    assert.notEqual(head_end, -1, "an answer with no end to its head:\n" + bytes);
    const [status_line, ...lines] = bytes.subarray(0, head_end).toString("latin1").split("\r\n");
    const headers = Object.fromEntries(lines.map((line) => {
        const colon = line.indexOf(":");
        return [line.slice(0, colon).toLowerCase(), line.slice(colon + 1).trim()];
    }));
    const rest = bytes.subarray(head_end + 4);
    const body = headers["transfer-encoding"] === "chunked" ? dechunked(rest) : rest;
    return { status: Number(status_line.split(" ")[1]), headers, body: body.toString() };
}

// One request, written byte for byte on a socket of its own, as no URL
// parser would pass it on: its answer's status, headers and body.
function ask(port, method, target, headers = {}) {
    const head = [method + " " + target + " HTTP/1.1", "Host: 127.0.0.1", "Connection: close",
        ...Object.entries(headers).map(([name, value]) => name + ": " + value)];
    return new Promise((resolve, reject) => {
        const socket = net.connect(port, "127.0.0.1");
        const timer = setTimeout(() => {
            socket.destroy(new Error("no answer to " + method + " " + target + " in " + wait_limit_ms + " ms"));
        }, wait_limit_ms);
        const chunks = [];
        let failure = new Error("the server closed the connection with no answer to " + target);
        socket.on("data", (chunk) => chunks.push(chunk));
        // A server that stops reading a request too long may reset the
        // connection right after its answer: the answer still counts.
        socket.on("error", (error) => { failure = error; });
        socket.on("close", () => {
            clearTimeout(timer);
            const bytes = Buffer.concat(chunks);
            if (bytes.length === 0) {
                reject(failure);
            } else {
                resolve(parsed_answer(bytes));
            }
        });
        socket.write(head.join("\r\n") + "\r\n\r\n");
    });
}

// That the server still runs, answers a plain request and has logged nothing.
async function assert_still_serving(running) {
    const plain = await ask(running.port, "GET", "/readable.txt");
    assert.equal(plain.status, 200);
    assert.equal(plain.body, "readable\n");
    assert.equal(running.server.exitCode, null, "the server ended; it wrote:\n" + running.log.stderr);
    assert.equal(running.log.stderr, "");
}

test("a file the server cannot read gets an error status, and the server goes on", async (t) => {
    const { site, serve_copy } = make_site(t);
    // The case is real only if the server's user cannot read the file.
    const reading = child_process.spawnSync(process.execPath,
        ["-e", "require('fs').readFileSync(process.argv[1])", path.join(site, "locked.txt")], nobody);
    assert.notEqual(reading.status, 0, "the server's user can read a file of mode 000");

    const running = await running_server(t, serve_copy, site);
    const answers = [
        ["/locked.txt", 403],
        ["/locked/inside.txt", 403],
        ["/missing.txt", 404],
        ["/locked.txt", 403],
    ];
    for (const [target, status] of answers) {
        assert.equal((await ask(running.port, "GET", target)).status, status, target);
    }
    await assert_still_serving(running);
});

// One row a request that a careless server would crash on, fail on or
// answer from outside its folder: the status it must get, and what else its
// answer must hold. No answer may hold a byte of the file outside.
const hostile_requests = [
    { name: "a NUL byte", target: "/readable.txt%00", status: 400 },
    { name: "a dot-dot in escapes", target: "/%2e%2e/outside/secret.txt", status: 400 },
    { name: "a dot-dot before an escaped slash", target: "/..%2foutside%2fsecret.txt", status: 400 },
    { name: "a plain dot-dot", target: "/../outside/secret.txt", status: 400 },
    { name: "an escaped backslash", target: "/..%5coutside%5csecret.txt", status: 400 },
    { name: "an escape that is not hex", target: "/%zz.txt", status: 400 },
    { name: "escapes that are not UTF-8", target: "/%ff%fe.txt", status: 400 },
    { name: "a name of 300 characters", target: "/" + "n".repeat(300) + ".txt", status: 404 },
    { name: "a URL of 20 KB", target: "/" + "a/".repeat(10 * 1024), status: 431 },
    { name: "a link to a file outside", target: "/link-out.txt", status: 404 },
    { name: "a link to a folder outside", target: "/folder-out/secret.txt", status: 404 },
    { name: "a link inside", target: "/link-in.txt", status: 200, body: "readable\n" },
    { name: "an empty file", target: "/empty.txt", status: 200, body: "", headers: { "content-length": "0" } },
    { name: "a FIFO with no writer", target: "/fifo", status: 404 },
    { name: "the absolute form", target: "http://127.0.0.1/readable.txt", status: 200, body: "readable\n" },
    { name: "HEAD", method: "HEAD", target: "/readable.txt", status: 200, body: "",
        headers: { "content-length": "9", "content-type": "text/plain; charset=utf-8" } },
    { name: "OPTIONS", method: "OPTIONS", target: "/readable.txt", status: 204, body: "",
        headers: { allow: "GET, HEAD, OPTIONS" } },
    { name: "a method it does not serve", method: "DELETE", target: "/readable.txt", status: 405,
        headers: { allow: "GET, HEAD, OPTIONS" } },
];

for (const hostile of hostile_requests) {
    test(hostile.name + " gets " + hostile.status + ", and the server goes on", async (t) => {
        const { site, serve_copy } = make_site(t);
        const running = await running_server(t, serve_copy, site);
        const answer = await ask(running.port, hostile.method ?? "GET", hostile.target);
        assert.ok(!answer.body.includes(outside_secret.trim()), "the file outside was sent");
        assert.equal(answer.status, hostile.status);
        for (const [name, value] of Object.entries(hostile.headers ?? {})) {
            assert.equal(answer.headers[name], value, name);
        }
        if (hostile.body !== undefined) {
            assert.equal(answer.body, hostile.body);
        }
        await assert_still_serving(running);
    });
}

test("a visitor who leaves mid-answer is not logged, and the server goes on", async (t) => {
    const { site, serve_copy } = make_site(t);
    // Larger than what the sockets' buffers hold, so the answer is still
    // being sent when the visitor leaves.
    fs.writeFileSync(path.join(site, "large.bin"), Buffer.alloc(32 * 1024 * 1024));
    const running = await running_server(t, serve_copy, site);
    await new Promise((resolve, reject) => {
        const socket = net.connect(running.port, "127.0.0.1");
        socket.once("data", () => socket.destroy());
        socket.on("close", resolve);
        socket.on("error", reject);
        socket.write("GET /large.bin HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    });
    await assert_still_serving(running);
});

test("a folder named through a link serves the files inside it, and only those", async (t) => {
    const { top, site, serve_copy } = make_site(t);
    const site_link = path.join(top, "site-link");
    fs.symlinkSync(site, site_link);
    const running = await running_server(t, serve_copy, site_link);
    for (const [target, status] of [["/link-in.txt", 200], ["/link-out.txt", 404]]) {
        assert.equal((await ask(running.port, "GET", target)).status, status, target);
    }
    await assert_still_serving(running);
});

test("a repeated request for an unchanged file gets 304 and no body", async (t) => {
    const { site, serve_copy } = make_site(t);
    const running = await running_server(t, serve_copy, site);
    const first = await ask(running.port, "GET", "/readable.txt");
    assert.equal(first.headers["cache-control"], "no-cache");
    const tag = first.headers.etag;
    assert.match(tag ?? "", /^"[^"]+"$/, "no strong ETag");
    const date = first.headers["last-modified"];
    assert.ok(!Number.isNaN(Date.parse(date ?? "")), "no Last-Modified");
    const day_before = new Date(Date.parse(date) - 24 * 3600 * 1000).toUTCString();
    // The tag decides where the request gives one; the date only where not.
    const repeats = [
        { name: "its tag", headers: { "If-None-Match": tag }, status: 304 },
        { name: "its tag as a weak one", headers: { "If-None-Match": "W/" + tag }, status: 304 },
        { name: "its tag among others", headers: { "If-None-Match": '"other", ' + tag }, status: 304 },
        { name: "any tag", headers: { "If-None-Match": "*" }, status: 304 },
        { name: "another tag", headers: { "If-None-Match": '"other"' }, status: 200 },
        { name: "its date", headers: { "If-Modified-Since": date }, status: 304 },
        { name: "a day before its date", headers: { "If-Modified-Since": day_before }, status: 200 },
        { name: "a date that is none", headers: { "If-Modified-Since": "yesterday" }, status: 200 },
        { name: "another tag with its date",
            headers: { "If-None-Match": '"other"', "If-Modified-Since": date }, status: 200 },
        { name: "its tag, by HEAD", method: "HEAD", headers: { "If-None-Match": tag }, status: 304 },
    ];
    for (const repeat of repeats) {
        await t.test(repeat.name, async () => {
            const answer = await ask(running.port, repeat.method ?? "GET", "/readable.txt", repeat.headers);
            assert.equal(answer.status, repeat.status);
            assert.equal(answer.headers.etag, tag);
            assert.equal(answer.body, repeat.status === 304 || repeat.method === "HEAD" ? "" : "readable\n");
        });
    }
    await assert_still_serving(running);
});

test("a file rebuilt within the same second, to the same size, gets a new tag and is sent again", async (t) => {
    const { site, serve_copy } = make_site(t);
    const running = await running_server(t, serve_copy, site);
    const file = path.join(site, "readable.txt");
    const first = await ask(running.port, "GET", "/readable.txt");
    const { mtimeMs } = fs.statSync(file);
    fs.writeFileSync(file, "REBUILT!\n");
    const later_ms = Math.floor(mtimeMs / 1000) * 1000 + (mtimeMs % 1000 < 500 ? 700 : 200);
    fs.utimesSync(file, later_ms / 1000, later_ms / 1000);
    const again = await ask(running.port, "GET", "/readable.txt", { "If-None-Match": first.headers.etag });
    assert.equal(again.status, 200);
    assert.equal(again.body, "REBUILT!\n");
    assert.notEqual(again.headers.etag, first.headers.etag);
});

// A port that some other socket holds, on the address the server wants.
async function busy_port(t) {
    const holder = net.createServer();
    await new Promise((resolve) => holder.listen(0, "127.0.0.1", resolve));
    t.after(() => holder.close());
    return String(holder.address().port);
}

const unusable_ports = [
    { name: "a busy port", port: busy_port, says: /in use/ },
    { name: "a port that is not a number", port: () => "eighty", says: /invalid port/ },
    { name: "a port past 65535", port: () => "65536", says: /invalid port/ },
    { name: "a negative port", port: () => "-1", says: /invalid port/ },
];

for (const unusable of unusable_ports) {
    test(unusable.name + " ends the command with one line and exit status 1", async (t) => {
        const { site, serve_copy } = make_site(t);
        const port = await unusable.port(t);
        const { status, stdout, stderr } = await finished(start_server(serve_copy, site, port));
        assert.equal(status, 1);
        assert.equal(stdout, "");
        assert.match(stderr, /^[^\n]*\n$/, "not one line:\n" + stderr);
        assert.match(stderr, unusable.says);
        assert.ok(stderr.includes(port), "the line does not name the port " + port + ": " + stderr);
    });
}
