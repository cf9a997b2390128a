// Runs the Khronos glTF validator (the npm package pinned in
// tools/gltf-validator/, installed by tools/deps.sh) on each file named on
// the command line, with the files a .gltf names read from beside it.
// Prints one JSON line per file: {"file", "errors", "warnings", "infos",
// "hints", "messages": [{"code", "severity", "message", "pointer"}]}.
// Exits with 1 when the validator cannot run at all.
"use strict";
const fs = require("fs");
const path = require("path");

const packageFolder = process.env.KETREL_GLTF_VALIDATOR ||
  path.join(__dirname, "..", "..", "..", "tools", "gltf-validator", "node_modules", "gltf-validator");
const validator = require(packageFolder);

async function validate(file) {
  const bytes = new Uint8Array(fs.readFileSync(file));
  const report = await validator.validateBytes(bytes, {
    uri: path.basename(file),
    maxIssues: 0,
    writeTimestamp: false,
    externalResourceFunction: (uri) => new Promise((resolve, reject) => {
      fs.readFile(path.resolve(path.dirname(file), decodeURIComponent(uri)), (error, data) => {
        if (error) reject(error.toString());
        else resolve(new Uint8Array(data));
      });
    }),
  });
  const issues = report.issues;
  return {
    file,
    errors: issues.numErrors,
    warnings: issues.numWarnings,
    infos: issues.numInfos,
    hints: issues.numHints,
    messages: issues.messages.map((m) => ({code: m.code, severity: m.severity, message: m.message,
                                           pointer: m.pointer || ""})),
    info: report.info || {},
  };
}

(async () => {
  for (const file of process.argv.slice(2)) {
    console.log(JSON.stringify(await validate(file)));
  }
})().catch((error) => {
  console.error(String(error));
  process.exit(1);
});
