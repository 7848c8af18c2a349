// The buttons that open a Discord page in the user's browser: one gesture (a double click, a held Enter)
// opens one page, and a refusal reads as the program's sentence.
import { describe, expect, it } from "vitest";
import { openInterface, recordedCalls, sessionForThisFile } from "../support/browser";
import { CONFIGURED } from "../support/fixtures";

const session = sessionForThisFile();

const BUTTONS = [
  { path: "/", name: "Inviter le bot", destination: "invite" },
  { path: "/servers", name: "Inviter mon bot", destination: "invite" },
  { path: "/bot", name: "Developer Portal", destination: "portal" },
  { path: "/bot", name: "Invitation /ping", destination: "invite" },
  { path: "/bot", name: "Permissions des modules", destination: "inviteModules" },
];

describe("Discord pages", () => {
  it.each(BUTTONS)(
    "$name on $path: a double click or a held Enter opens one page, a later click another",
    async (button) => {
      const page = await openInterface(session, { path: button.path, bridge: CONFIGURED });
      const opener = page.getByRole("button", { name: button.name, exact: true });
      await expect.poll(() => opener.isEnabled()).toBe(true);
      const opened = async () => (await recordedCalls(page, "open_discord")).map((call) => call.args?.destination);

      await opener.dblclick();
      expect(await opened()).toEqual([button.destination]);
      await opener.focus();
      for (let press = 0; press < 3; press++) await page.keyboard.down("Enter");
      await page.keyboard.up("Enter");
      expect(await opened()).toEqual([button.destination, button.destination]);
      await opener.click();
      expect(await opened()).toEqual([button.destination, button.destination, button.destination]);
      await page.close();
    },
  );

  it("shows the program's refusal as it is", async () => {
    const refusal = "Impossible d’ouvrir le navigateur.";
    const page = await openInterface(session, {
      path: "/servers",
      bridge: { ...CONFIGURED, refusals: { open_discord: refusal } },
    });
    await page.getByRole("button", { name: "Inviter mon bot" }).click();
    await expect.poll(() => page.locator(".toast span").textContent()).toBe(refusal);
    await page.close();
  });
});
