// The page's server as a command: it answers a file it cannot read with an
// error status and goes on serving; a port it cannot listen on ends it with
// one line and exit status 1.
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
    fs.writeFileSync(path.join(site, "locked.txt"), "locked\n", { mode: 0o644 });
    fs.writeFileSync(path.join(site, "locked", "inside.txt"), "inside\n", { mode: 0o644 });
    fs.chmodSync(path.join(site, "locked.txt"), 0);
    fs.chmodSync(path.join(site, "locked"), 0);
    const serve_copy = path.join(top, "serve.js");
    fs.copyFileSync(serve_source, serve_copy);
    fs.chmodSync(serve_copy, 0o644);
    return { site, serve_copy };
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

test("a file the server cannot read gets an error status, and the server goes on", async (t) => {
    const { site, serve_copy } = make_site(t);
    // The case is real only if the server's user cannot read the file.
    const reading = child_process.spawnSync(process.execPath,
        ["-e", "require('fs').readFileSync(process.argv[1])", path.join(site, "locked.txt")], nobody);
    assert.notEqual(reading.status, 0, "the server's user can read a file of mode 000");

    const server = start_server(serve_copy, site, "0");
    let stderr = "";
    server.stderr.on("data", (data) => { stderr += data; });
    t.after(() => server.kill());
    const origin = "http://127.0.0.1:" + await served_port(server);
    const answers = [
        ["/locked.txt", 403],
        ["/locked/inside.txt", 403],
        ["/missing.txt", 404],
        ["/locked.txt", 403],
        ["/readable.txt", 200],
    ];
    for (const [address, status] of answers) {
        const response = await fetch(origin + address);
        await response.arrayBuffer();
        assert.equal(response.status, status, address);
    }
    assert.equal(await (await fetch(origin + "/readable.txt")).text(), "readable\n");
    assert.equal(server.exitCode, null, "the server ended; it wrote:\n" + stderr);
    assert.equal(stderr, "");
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
