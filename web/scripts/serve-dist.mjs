// A small static server for the built interface on 127.0.0.1, answering like the desktop program: the
// content security policy on HTML answers, and index.html for every path that names no file.
import { createServer } from "node:http";
import { readFile, stat } from "node:fs/promises";
import { extname, join, normalize } from "node:path";
import { fileURLToPath } from "node:url";

export const CONTENT_SECURITY_POLICY =
  "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; " +
  "img-src 'self' data: https://cdn.discordapp.com; connect-src ipc: http://ipc.localhost; " +
  "object-src 'none'; base-uri 'self'; frame-src 'none'; form-action 'none'";

const TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".png": "image/png",
  ".ico": "image/x-icon",
  ".svg": "image/svg+xml",
};

export const DIST = fileURLToPath(new URL("../dist", import.meta.url));

async function fileAt(root, pathname) {
  const candidates = [pathname, `${pathname}.html`, `${pathname}/index.html`];
  for (const candidate of candidates) {
    const path = normalize(join(root, candidate));
    if (!path.startsWith(root)) continue;
    const info = await stat(path).catch(() => null);
    if (info?.isFile()) return path;
  }
  return join(root, "index.html");
}

/** Serves `root` on a free port of 127.0.0.1; resolves to its base URL and a close function. */
export async function serveDist(root = DIST) {
  const server = createServer(async (request, response) => {
    const pathname = decodeURIComponent(new URL(request.url ?? "/", "http://127.0.0.1").pathname);
    const path = await fileAt(root, pathname);
    const type = TYPES[extname(path)] ?? "application/octet-stream";
    const headers = { "content-type": type, "cache-control": "no-store" };
    if (type.startsWith("text/html")) headers["content-security-policy"] = CONTENT_SECURITY_POLICY;
    response.writeHead(200, headers);
    response.end(await readFile(path));
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address();
  return {
    url: `http://127.0.0.1:${port}`,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}
