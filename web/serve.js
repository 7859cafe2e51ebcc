// Serves a folder on 127.0.0.1 and nothing else: the page works offline.
//   node serve.js FOLDER [PORT]
"use strict";
const fs = require("fs");
const http = require("http");
const path = require("path");

const content_types = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".wasm": "application/wasm",
    ".png": "image/png",
};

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
        if (!url_path || !file.startsWith(root + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
            response.writeHead(404, { "Content-Type": "text/plain" });
            response.end("not found\n");
            return;
        }
        response.writeHead(200, {
            "Content-Type": content_types[path.extname(file)] ?? "application/octet-stream",
            "Cache-Control": "no-cache",
        });
        fs.createReadStream(file).pipe(response);
    });
    return new Promise((resolve) => {
        server.listen(port, "127.0.0.1", () => resolve(server));
    });
}

module.exports = { serve };

if (require.main === module) {
    const [folder, port = "8012"] = process.argv.slice(2);
    serve(folder, Number(port)).then((server) => {
        console.log("Serving " + folder + " at http://127.0.0.1:" + server.address().port + "/");
    });
}
