import { afterEach, describe, expect, it, vi } from "vitest";

type Call = { name: string; args: unknown };

/** Loads the client module afresh with a scripted bridge (or none) installed first. */
async function loadClient(answer?: (name: string, args: unknown) => unknown) {
  vi.resetModules();
  const calls: Call[] = [];
  if (answer) {
    window.__VORLANE__ = {
      desktop: true,
      invoke: async (name, args) => {
        calls.push({ name, args });
        return answer(name, args);
      },
      listen: () => () => {},
    };
  } else {
    delete window.__VORLANE__;
  }
  const client = await import("../../src/api/client");
  return { client, calls };
}

afterEach(() => {
  delete window.__VORLANE__;
});

describe("command client in the desktop shell", () => {
  it("sends botId first with the method's arguments, for every command", async () => {
    const { client, calls } = await loadClient(() => null);
    const api = client.createApi("team-2");
    await api.bots();
    await api.createBot("id-1", "Équipe");
    await api.save({ applicationId: "12345678901234567", guildId: "", minimizeToTray: true, memberEvents: false }, "");
    await api.save(
      { applicationId: "12345678901234567", guildId: "", minimizeToTray: true, memberEvents: false },
      "abc",
    );
    await api.backupSettings({ enabled: true, intervalHours: 6, retention: 3 });
    await api.open("inviteModules");
    expect(calls).toEqual([
      { name: "list_bots", args: { botId: "team-2" } },
      { name: "create_bot", args: { botId: "team-2", id: "id-1", label: "Équipe" } },
      {
        name: "save_config",
        args: {
          botId: "team-2",
          config: { applicationId: "12345678901234567", guildId: "", minimizeToTray: true, memberEvents: false },
          token: null,
        },
      },
      expect.objectContaining({ name: "save_config", args: expect.objectContaining({ token: "abc" }) }),
      {
        name: "save_backup_settings",
        args: { botId: "team-2", settings: { enabled: true, intervalHours: 6, retention: 3 } },
      },
      { name: "open_discord", args: { botId: "team-2", destination: "inviteModules" } },
    ]);
    expect(Object.keys(calls[1].args as object)[0]).toBe("botId");
  });

  it("sends a null guildId for a runtime action without server and returns the reply's data", async () => {
    const status = { status: "stopped", logs: [], guilds: [], publishedGuilds: [] };
    const { client, calls } = await loadClient(() => ({ ok: true, data: status }));
    await expect(client.createApi("legacy").runtime("status")).resolves.toEqual(status);
    expect(calls[0]).toEqual({ name: "runtime_action", args: { botId: "legacy", action: "status", guildId: null } });
  });

  it.each([
    [{ ok: false }, "Opération refusée."],
    [{ ok: false, error: null }, "Opération refusée."],
    [{ ok: false, error: "Salon introuvable." }, "Salon introuvable."],
    [{ ok: false, error: "" }, ""],
    [{ error: "x" }, "x"],
    [null, "Opération refusée."],
  ])("unwraps engine refusal %j as %j", async (reply, message) => {
    const { client } = await loadClient(() => reply);
    const api = client.createApi("legacy");
    await expect(api.request({ action: "guildData", guildId: "12345678901234567" })).rejects.toThrow(
      new Error(message),
    );
    await expect(api.runtime("start")).rejects.toThrow(new Error(message));
  });

  it("resolves an accepted request to its result, or nothing without one", async () => {
    const { client } = await loadClient((_, args) =>
      (args as { payload: { action: string } }).payload.action === "a" ? { ok: true, result: [1] } : { ok: true },
    );
    const api = client.createApi("legacy");
    await expect(api.request({ action: "a", guildId: "1" })).resolves.toEqual([1]);
    await expect(api.request({ action: "b", guildId: "1" })).resolves.toBeUndefined();
  });

  const TRANSPORT = "Communication avec l’application Windows impossible.";
  it.each([
    [
      "a French refusal passes unchanged, as one that may pass",
      "Format du token invalide.",
      "Format du token invalide.",
      false,
    ],
    [
      "a refusal marked lasting passes unchanged, as lasting",
      { error: "Configuration invalide.", lasting: true },
      "Configuration invalide.",
      true,
    ],
    ["an Error becomes the transport message", new Error("boom"), TRANSPORT, false],
    ["an object becomes the transport message", { code: 1 }, TRANSPORT, false],
    ["a lasting mark without a text becomes the transport message", { error: 1, lasting: true }, TRANSPORT, false],
  ])("%s", async (_, reason, message, lasting) => {
    const { client } = await loadClient(() => Promise.reject(reason));
    const failure = await client.invokeCommand("load_config", {}, "legacy").catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(Error);
    expect([(failure as Error).message, client.isLastingFailure(failure)]).toEqual([message, lasting]);
  });

  it("invokes quit_application without any argument", async () => {
    const { client, calls } = await loadClient(() => null);
    client.quitApplication();
    await Promise.resolve();
    expect(calls).toEqual([{ name: "quit_application", args: undefined }]);
  });
});

describe("command client in a plain browser", () => {
  it("answers the preview values", async () => {
    window.localStorage.setItem("vorlane:language", "en");
    const { client } = await loadClient();
    const api = client.createApi("legacy");
    await expect(api.bots()).resolves.toEqual([{ id: "legacy", label: "Mon premier bot" }]);
    await expect(api.preferences()).resolves.toEqual({
      language: "en",
      minimizeToTray: true,
      startWithWindows: false,
      autoStartBot: false,
    });
    await expect(api.config()).resolves.toEqual({ config: null, tokenSaved: false });
    await expect(api.backupStatus()).resolves.toEqual({
      settings: { enabled: false, intervalHours: 24, retention: 10 },
      backups: [],
      restoreResult: null,
      directory: "",
    });
    const prefs = { language: "fr", minimizeToTray: false, startWithWindows: true, autoStartBot: false };
    await expect(api.savePreferences(prefs)).resolves.toBe(prefs);
  });

  it("fails the engine and native calls with their own messages", async () => {
    const { client } = await loadClient();
    const api = client.createApi("legacy");
    await expect(api.runtime("status")).rejects.toThrow("Ouvrez l’application Windows pour accéder au moteur Discord.");
    await expect(api.request({ action: "guildData", guildId: "1" })).rejects.toThrow(
      "Cette action nécessite l’application Windows et un bot connecté.",
    );
    await expect(api.createBot("x", "y")).rejects.toThrow("Communication avec l’application Windows impossible.");
    await expect(api.createBackup()).rejects.toThrow("Communication avec l’application Windows impossible.");
  });

  it("follows French when the stored language is anything but en", async () => {
    window.localStorage.setItem("vorlane:language", "de");
    const { client } = await loadClient();
    await expect(client.createApi("legacy").preferences()).resolves.toMatchObject({ language: "fr" });
  });
});
