// Serves a folder on 127.0.0.1 and nothing else: the page works offline.
//   node serve.js FOLDER [PORT]
// A file that cannot be read gets an error status and the server goes on;
// a port it cannot listen on ends the command with one line and status 1.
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

function answer_plainly(response, status, text) {
    response.writeHead(status, { "Content-Type": "text/plain; charset=utf-8" });
    response.end(text + "\n");
}

// What a failure to reach a file says to the browser: missing is 404, not
// allowed 403, anything else the server's own fault.
function failure_status(error) {
    if (error.code === "ENOENT" || error.code === "ENOTDIR") {
        return 404;
    }
    return error.code === "EACCES" || error.code === "EPERM" ? 403 : 500;
}

const status_texts = { 403: "forbidden", 404: "not found", 500: "cannot read the file" };

function send_file(response, file) {
    const stream = fs.createReadStream(file);
    // The status waits for the open, so that an unreadable file still gets one.
    stream.once("open", () => {
        response.writeHead(200, {
            "Content-Type": content_types[path.extname(file)] ?? "application/octet-stream",
            "Cache-Control": "no-cache",
        });
        pipeline(stream, response, () => {});
    });
    stream.once("error", (error) => {
        if (response.headersSent) {
            response.destroy();
            return;
        }
        const status = failure_status(error);
        answer_plainly(response, status, status_texts[status]);
    });
}

function serve(folder, port) {
    const root = path.resolve(folder);
    const server = http.createServer((request, response) => {
        let url_path;
        try {
            url_path = decodeURIComponent(new URL(request.url, "http://127.0.0.1").pathname);
        } catch {
            url_path = "";  // a malformed address is just not found
        }
        const file = path.join(root, url_path.endsWith("/") ? url_path + "index.html" : url_path);
        if (!url_path || !file.startsWith(root + path.sep)) {
            answer_plainly(response, 404, status_texts[404]);
            return;
        }
        fs.stat(file, (error, stats) => {
            if (error) {
                const status = failure_status(error);
                answer_plainly(response, status, status_texts[status]);
            } else if (!stats.isFile()) {
                answer_plainly(response, 404, status_texts[404]);
            } else {
                send_file(response, file);
            }
        });
    });
    return new Promise((resolve, reject) => {
        server.once("error", reject);
        server.listen(port, "127.0.0.1", () => {
            server.off("error", reject);
            resolve(server);
        });
    });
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
    }, (error) => {
        const reasons = { EADDRINUSE: "it is in use", EACCES: "permission denied" };
        const reason = reasons[error.code] ?? error.message;
        stop("cannot listen on 127.0.0.1 port " + port + ": " + reason);
    });
}
