// Serves a folder on 127.0.0.1 and nothing else: the page works offline.
//   node serve.js FOLDER [PORT]
// Only a file whose real path, every link resolved, lies inside the folder
// is served. Every request gets an answer and the server goes on: a path it
// will not take gets 400, a file it may not read 403, anything else it
// cannot serve 404, and an error it did not expect is logged in one line.
// Each file goes with a tag, so that a visitor's copy that still matches
// gets 304 and no body.
// A port it cannot listen on ends the command with one line and status 1.
"use strict";
const fs = require("fs");
const http = require("http");
const path = require("path");
const { pipeline } = require("stream");

const content_types = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".txt": "text/plain; charset=utf-8",
    ".wasm": "application/wasm",
    ".png": "image/png",
};

const allowed_methods = "GET, HEAD, OPTIONS";

const status_texts = {
    400: "bad request",
    403: "forbidden",
    404: "not found",
    405: "method not allowed",
    500: "server error",
};

function answer_plainly(response, status, headers = {}) {
    const body = status_texts[status] + "\n";
    response.writeHead(status, {
        "Content-Type": "text/plain; charset=utf-8",
        "Content-Length": Buffer.byteLength(body),
        ...headers,
    });
    response.end(body);
}

// One line on standard error, whatever the error's text holds.
function log_unexpected(what, error) {
    const text = String(error?.stack ?? error).split("\n")[0];
    console.error("serve.js: " + what + ": " + text.replace(/[\x00-\x1f\x7f]+/g, " "));
}

function request_name(request) {
    return request.method + " " + JSON.stringify(request.url);
}

// What a request can cause in the file system: refused is 403, and a
// missing file, a name too long, a loop of links or a special file 404.
// Any other code is the server's own trouble, logged.
const forbidden_codes = new Set(["EACCES", "EPERM"]);
const missing_codes = new Set(["ENOENT", "ENOTDIR", "ENAMETOOLONG", "ELOOP", "EISDIR", "ENXIO"]);

// A visitor who leaves mid-answer is no fault of the server's.
const gone_codes = new Set(["ECONNRESET", "EPIPE", "ERR_STREAM_PREMATURE_CLOSE", "ERR_STREAM_DESTROYED"]);

// The file a request's target names under the root, or null for a target
// that is no plain path: undecodable, or with a NUL, a backslash or a "..".
// The target is the origin form "/a/b?q" or the absolute form
// "http://host/a/b?q"; a folder's name ending in "/" means its index.html.
function requested_file(root, target) {
    const match = /^(?:[a-z][a-z0-9+.-]*:\/\/[^/?#]*)?(\/[^?#]*)/i.exec(target);
    if (!match) {
        return null;
    }
    let url_path;
    try {
        url_path = decodeURIComponent(match[1]);
    } catch {
        return null;
    }
    if (/[\0\\]/.test(url_path) || url_path.split("/").includes("..")) {
        return null;
    }
    return path.join(root, url_path.endsWith("/") ? url_path + "index.html" : url_path);
}

// Opens the file when its real path lies inside the root, or gives null.
// O_NOFOLLOW refuses a last name made a link since realpath looked, and
// O_NONBLOCK keeps a FIFO from holding the open until a writer comes.
async function open_inside(root, file) {
    const real = await fs.promises.realpath(file);
    if (!real.startsWith(root.endsWith(path.sep) ? root : root + path.sep)) {
        return null;
    }
    const { O_RDONLY, O_NOFOLLOW, O_NONBLOCK } = fs.constants;
    return fs.promises.open(real, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
}

// A strong tag from the size and the modification time to the nanosecond,
// so that a file rebuilt within the same second gets a new one.
function entity_tag(stats) {
    return '"' + stats.size.toString(16) + "-" + stats.mtimeNs.toString(16) + '"';
}

// Whether the visitor's copy is the file as it is: by If-None-Match when
// the request has one (a weak tag matches too), else by If-Modified-Since,
// to the second as Last-Modified gives it.
function copy_is_current(request, tag, stats) {
    const tags = request.headers["if-none-match"];
    if (tags !== undefined) {
        return tags.split(",").some((each) => ["*", tag, "W/" + tag].includes(each.trim()));
    }
    const since = Date.parse(request.headers["if-modified-since"] ?? "");
    return since >= Math.floor(Number(stats.mtimeMs) / 1000) * 1000;
}

async function answer_file(request, response, root) {
    const file = requested_file(root, request.url);
    if (file === null) {
        answer_plainly(response, 400);
        return;
    }
    const handle = await open_inside(root, file);
    if (handle === null) {
        answer_plainly(response, 404);
        return;
    }
    let streaming = false;
    try {
        const stats = await handle.stat({ bigint: true });
        if (!stats.isFile()) {
            answer_plainly(response, 404);
            return;
        }
        // "no-cache" has the browser ask again each time, so that a rebuilt
        // page is seen at once; the tag makes the answer a bodiless 304.
        const validators = { "Cache-Control": "no-cache", "ETag": entity_tag(stats) };
        if (copy_is_current(request, validators.ETag, stats)) {
            response.writeHead(304, validators);
            response.end();
            return;
        }
        response.writeHead(200, {
            ...validators,
            "Last-Modified": new Date(Number(stats.mtimeMs)).toUTCString(),
            "Content-Type": content_types[path.extname(file)] ?? "application/octet-stream",
            "Content-Length": String(stats.size),
        });
        if (request.method === "HEAD" || stats.size === 0n) {
            response.end();
            return;
        }
        // No more than the length already sent, should the file grow meanwhile;
        // the stream closes the handle when it ends.
        const stream = handle.createReadStream({ start: 0, end: Number(stats.size) - 1 });
        streaming = true;
        pipeline(stream, response, (error) => {
            if (error && !gone_codes.has(error.code)) {
                log_unexpected(request_name(request), error);
            }
        });
    } finally {
        if (!streaming) {
            await handle.close();
        }
    }
}

function answer(request, response, root) {
    if (request.method === "OPTIONS") {
        response.writeHead(204, { Allow: allowed_methods });
        response.end();
        return;
    }
    if (request.method !== "GET" && request.method !== "HEAD") {
        answer_plainly(response, 405, { Allow: allowed_methods });
        return;
    }
    answer_file(request, response, root).catch((error) => {
        const expected = forbidden_codes.has(error.code) || missing_codes.has(error.code);
        if (!expected) {
            log_unexpected(request_name(request), error);
        }
        if (response.headersSent) {
            response.destroy();
        } else {
            // Any trouble with the file system is the visitor's 404; only a
            // fault of the code itself is 500.
            answer_plainly(response, forbidden_codes.has(error.code) ? 403 : error.syscall ? 404 : 500);
        }
    });
}

// The folder is resolved once, here: a file is inside when its real path
// begins with this one.
async function serve(folder, port) {
    const root = await fs.promises.realpath(folder);
    const server = http.createServer((request, response) => {
        for (const stream of [request, response]) {
            stream.on("error", (error) => {
                if (!gone_codes.has(error.code)) {
                    log_unexpected(request_name(request), error);
                }
            });
        }
        answer(request, response, root);
    });
    await new Promise((resolve, reject) => {
        server.once("error", reject);
        server.listen(port, "127.0.0.1", () => {
            server.off("error", reject);
            resolve();
        });
    });
    server.on("error", (error) => log_unexpected("server", error));
    return server;
}

module.exports = { serve };

// A port is 0 (any free one) to 65535, in decimal.
function parse_port(text) {
    return /^[0-9]{1,5}$/.test(text) && Number(text) <= 65535 ? Number(text) : null;
}

function stop(message) {
    console.error("serve.js: " + message);
    process.exit(1);
}

if (require.main === module) {
    const [folder, port_text = "8012"] = process.argv.slice(2);
    if (folder === undefined) {
        stop("usage: node serve.js FOLDER [PORT]");
    }
    if (!fs.statSync(folder, { throwIfNoEntry: false })?.isDirectory()) {
        stop("no folder " + folder + " to serve");
    }
    const port = parse_port(port_text);
    if (port === null) {
        stop("invalid port " + JSON.stringify(port_text) + ": give a number from 0 to 65535");
    }
    serve(folder, port).then((server) => {
        console.log("Serving " + folder + " at http://127.0.0.1:" + server.address().port + "/");
        // The last net: what the code above did not foresee must not end
        // the server for every visitor after.
        process.on("uncaughtException", (error) => log_unexpected("uncaught", error));
        process.on("unhandledRejection", (error) => log_unexpected("unhandled", error));
    }, (error) => {
        const reasons = { EADDRINUSE: "it is in use", EACCES: "permission denied" };
        const reason = reasons[error.code] ?? error.message;
        stop("cannot listen on 127.0.0.1 port " + port + ": " + reason);
    });
}
