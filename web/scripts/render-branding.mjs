// Renders branding/vorlane.svg into the PNG images and the multi-size icon under public/branding.
// Run by hand after changing the drawing: node scripts/render-branding.mjs
import { readFile, writeFile, mkdir } from "node:fs/promises";
import { chromium } from "playwright-core";
import { CHROMIUM_ARGS, CHROMIUM_EXECUTABLE } from "./chromium.mjs";

const here = new URL("..", import.meta.url);
const svg = await readFile(new URL("branding/vorlane.svg", here), "utf8");
const out = new URL("public/branding/", here);
await mkdir(out, { recursive: true });

const browser = await chromium.launch({ executablePath: CHROMIUM_EXECUTABLE, args: CHROMIUM_ARGS });
const page = await browser.newPage();

async function render(size) {
  await page.setViewportSize({ width: size, height: size });
  await page.setContent(
    `<html><body style="margin:0;background:transparent">` +
      svg.replace("<svg ", `<svg width="${size}" height="${size}" `) +
      `</body></html>`,
  );
  return page.screenshot({ omitBackground: true, clip: { x: 0, y: 0, width: size, height: size } });
}

for (const size of [32, 180, 256, 512]) await writeFile(new URL(`vorlane-${size}.png`, out), await render(size));

// An .ico file holding PNG images: a 6-byte header, one 16-byte entry per image, then the images.
const icoSizes = [16, 24, 32, 48, 64, 128, 256];
const images = [];
for (const size of icoSizes) images.push(await render(size));
const header = Buffer.alloc(6 + 16 * images.length);
header.writeUInt16LE(0, 0);
header.writeUInt16LE(1, 2);
header.writeUInt16LE(images.length, 4);
let offset = header.length;
images.forEach((png, i) => {
  const size = icoSizes[i];
  const entry = 6 + 16 * i;
  header.writeUInt8(size >= 256 ? 0 : size, entry);
  header.writeUInt8(size >= 256 ? 0 : size, entry + 1);
  header.writeUInt16LE(1, entry + 4);
  header.writeUInt16LE(32, entry + 6);
  header.writeUInt32LE(png.length, entry + 8);
  header.writeUInt32LE(offset, entry + 12);
  offset += png.length;
});
await writeFile(new URL("favicon.ico", out), Buffer.concat([header, ...images]));
await browser.close();
