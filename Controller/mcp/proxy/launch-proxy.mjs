// Starts the MCP proxy with its arguments taken from the environment: the first of them is the
// remote server's address, which may carry a key or the user's id, and a command line is
// readable by every local user (/proc/<pid>/cmdline) while the environment is the owner's
// alone. The proxy reads its address only from its arguments, so they are set here, inside
// the process, before the proxy's module runs.
//
// Usage: MCP_PROXY_ARGUMENTS='["https://…", "--transport", "sse-first"]' node launch-proxy.mjs <proxy.js>
import { pathToFileURL } from "node:url";

const variable = "MCP_PROXY_ARGUMENTS";
const encoded = process.env[variable];
// The proxy's own children (the browser it may open) do not get it.
delete process.env[variable];

let args = null;
try {
  args = JSON.parse(encoded ?? "");
} catch {
  args = null;
}
const proxy = process.argv[2];
if (!proxy || process.argv.length !== 3 || !Array.isArray(args) || !args.every((a) => typeof a === "string")) {
  process.stderr.write(`launch-proxy: expected the proxy's path as the only argument and its arguments as a JSON list in ${variable}\n`);
  process.exit(2);
}
process.argv = [process.argv[0], proxy, ...args];
await import(pathToFileURL(proxy).href);
