// Turns a zip of the executables into the bundle the page starts DOS from:
// the emulators package's own DOSBox configuration, with an AUTOEXEC that
// mounts the bundle as C: and calls RUN.BAT when the page supplies one.
//   node make-bundle.js programs.zip programs.jsdos
"use strict";
const fs = require("fs");
require("emulators");

// The emulators package dates the files it adds by the clock, which it
// reads through Date.now: they take the build's time, SOURCE_DATE_EPOCH,
// instead, so that the bundle's bytes do not depend on when it was made.
const source_date = Number(process.env.SOURCE_DATE_EPOCH);
if (Number.isInteger(source_date)) Date.now = () => source_date * 1000;

async function make_bundle(zip_path, bundle_path) {
    const emulators = global.emulators;
    emulators.pathPrefix = require.resolve("emulators").replace(/emulators\.js$/, "");
    const config = (await emulators.bundle()).autoexec("if exist RUN.BAT call RUN.BAT");
    const zip = new Uint8Array(fs.readFileSync(zip_path));
    const bundle = await emulators.bundleUpdateConfig(zip, {
        dosboxConf: config.dosboxConf,
        jsdosConf: config.jsdosConf,
    });
    fs.writeFileSync(bundle_path, bundle);
}

make_bundle(process.argv[2], process.argv[3]).catch((error) => {
    console.error(error);
    process.exit(1);
});
