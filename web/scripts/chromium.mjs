// How every script and test here starts Debian's Chromium: headless-friendly flags, and nothing that
// reaches for the network on its own (this machine's network is closed).
export const CHROMIUM_EXECUTABLE = "/usr/bin/chromium";

export const CHROMIUM_ARGS = [
  "--no-sandbox",
  "--disable-gpu",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
  "--no-first-run",
];
