import { describe, expect, it } from "vitest";
import {
  checkEngineRequest,
  defaultModulesConfig,
  defaultTicketConfig,
  EDITOR_ACTIONS,
  starterWorkflow,
} from "../src/index";

const GUILD = "123456789012345678";
const UUID = "3f2b8c1e-9d4a-4b7e-8f00-1234567890ab";
const schedule = {
  name: "Rappel",
  channelId: GUILD,
  text: "Votre message de rappel",
  nextAt: "2026-12-14T14:05:00.000Z",
  intervalMinutes: 0,
  enabled: true,
};

function errorOf(request: unknown): string | undefined {
  const result = checkEngineRequest(request);
  return result.ok ? undefined : result.error;
}

describe("engine request check", () => {
  it("knows the 30 relayed actions in the relay's order", () => {
    expect(EDITOR_ACTIONS).toHaveLength(30);
    expect([EDITOR_ACTIONS[0], EDITOR_ACTIONS[29]]).toEqual(["databaseStatus", "setWorkflowEnabled"]);
  });

  it.each([
    ["a new command's save", { action: "saveWorkflow", guildId: GUILD, draft: starterWorkflow() }],
    ["an update of a model", { action: "saveComposition", guildId: GUILD, name: "Accueil", document: {}, id: UUID }],
    ["a managed connection", { action: "connectDatabase", guildId: GUILD, mode: "managed" }],
    [
      "a write for the server",
      { action: "writeDatabaseValue", guildId: GUILD, owner: "server", key: "argent", operation: "set", value: "5" },
    ],
    ["the default ticket settings", { action: "saveTickets", guildId: GUILD, config: defaultTicketConfig }],
    ["the default modules", { action: "saveModules", guildId: GUILD, config: defaultModulesConfig() }],
    ["a schedule", { action: "saveSchedule", guildId: GUILD, schedule }],
    ["the nil UUID", { action: "deleteSchedule", guildId: GUILD, id: "00000000-0000-0000-0000-000000000000" }],
    ["a start", { action: "start", token: "x".repeat(70), applicationId: GUILD }],
    ["a status", { action: "status" }],
  ])("accepts %s", (_label, request) => {
    expect(errorOf(request)).toBeUndefined();
  });

  it.each([
    ["no object", [], "Requête invalide : objet JSON attendu."],
    ["an unknown action", { action: "dropTables", guildId: GUILD }, "Action inconnue."],
    [
      "an unknown key",
      { action: "listTickets", guildId: GUILD, extra: 1 },
      "Requête listTickets invalide : Clé non reconnue : « extra ».",
    ],
    ["a missing server", { action: "listTickets" }, "Requête listTickets invalide (guildId) : Valeur requise."],
    [
      "a short server id",
      { action: "listTickets", guildId: "123" },
      "Requête listTickets invalide (guildId) : Identifiant Discord invalide (17 à 20 chiffres).",
    ],
    [
      "a missing draft",
      { action: "saveWorkflow", guildId: GUILD },
      "Requête saveWorkflow invalide (draft) : Valeur requise.",
    ],
    [
      "a page out of bounds",
      { action: "listDatabaseValues", guildId: GUILD, page: 0 },
      "Requête listDatabaseValues invalide (page) : Nombre trop petit : au moins 1.",
    ],
    [
      "a bad key",
      { action: "writeDatabaseValue", guildId: GUILD, owner: "server", key: "Argent", operation: "set", value: "" },
      "Requête writeDatabaseValue invalide (key) : Clé : minuscules, chiffres et underscores.",
    ],
    [
      "a wrong type",
      { action: "setWorkflowEnabled", guildId: GUILD, id: UUID, enabled: "true" },
      "Requête setWorkflowEnabled invalide (enabled) : Type invalide : booléen attendu.",
    ],
    [
      "a mode out of its list",
      { action: "connectDatabase", guildId: GUILD, mode: "distant" },
      "Requête connectDatabase invalide (mode) : Valeur invalide : « managed » ou « file » seulement.",
    ],
    [
      "two unknown keys",
      { action: "stop", force: true, now: true },
      "Requête stop invalide : Clés non reconnues : « force », « now ».",
    ],
    [
      "a bad ticket limit",
      { action: "saveTickets", guildId: GUILD, config: { ...defaultTicketConfig, maxOpenPerMember: 101 } },
      "Requête saveTickets invalide (config.maxOpenPerMember) : Nombre trop grand : au plus 100.",
    ],
    [
      "a ticket limit past the range of a double",
      { action: "saveTickets", guildId: GUILD, config: { ...defaultTicketConfig, maxOpenPerMember: 1e20 } },
      "Requête saveTickets invalide (config.maxOpenPerMember) : Nombre trop grand : au plus 100.",
    ],
    [
      "a page past the range of a double",
      { action: "listDatabaseValues", guildId: GUILD, page: 1e20 },
      "Requête listDatabaseValues invalide (page) : Nombre trop grand : au plus 1000000.",
    ],
    [
      "a schedule interval past the range of a double",
      { action: "saveSchedule", guildId: GUILD, schedule: { ...schedule, intervalMinutes: 1e20 } },
      "Requête saveSchedule invalide (schedule.intervalMinutes) : Nombre trop grand : au plus 525600.",
    ],
    [
      "a revision far below one",
      { action: "getWorkflowVersion", guildId: GUILD, id: UUID, revision: -1e20 },
      "Requête getWorkflowVersion invalide (revision) : Nombre trop petit : au moins 1.",
    ],
  ])("refuses %s", (_label, request, message) => {
    expect(errorOf(request)).toBe(message);
  });

  it("never repeats a refused value in its message", () => {
    const token = "secret-token-value";
    expect(errorOf({ action: "start", token, applicationId: GUILD })).toBe(
      "Requête start invalide (token) : Trop court : au moins 20 caractères.",
    );
  });

  it("fills in a schedule's kind and parameters", () => {
    const result = checkEngineRequest({ action: "saveSchedule", guildId: GUILD, schedule });
    expect(result.ok && result.request).toMatchObject({ schedule: { kind: "message", parameters: {} } });
  });

  it.each([
    ["2026-12-14T14:05:00Z", true],
    ["2026-12-14T14:05:00.5+02:00", true],
    ["2026-12-14T14:05Z", false],
    ["2026-12-14T14:05:00", false],
    ["2026-02-30T14:05:00Z", false],
    ["2026-12-14T24:00:00Z", false],
  ])("schedule date %s accepted: %s", (nextAt, accepted) => {
    expect(errorOf({ action: "saveSchedule", guildId: GUILD, schedule: { ...schedule, nextAt } }) === undefined).toBe(
      accepted,
    );
  });

  it.each([
    ["12345678-1234-1234-1234-123456789abc", true],
    [UUID, true],
    ["3F2B8C1E-9D4A-4B7E-8F00-1234567890AB", true],
    ["00000000-0000-0000-0000-000000000000", true],
    ["ffffffff-ffff-ffff-ffff-ffffffffffff", true],
    ["12345678-1234-1234-1234-123456789abg", false],
    ["12345678123412341234123456789abc", false],
    ["{12345678-1234-1234-1234-123456789abc}", false],
    ["12345678-1234-1234-1234-123456789abc\n", false],
    ["1234567-81234-1234-1234-123456789abc", false],
    ["", false],
  ])("UUID %j accepted: %s", (id, accepted) => {
    expect(errorOf({ action: "deleteSchedule", guildId: GUILD, id }) === undefined).toBe(accepted);
    const schedules = { action: "saveSchedule", guildId: GUILD, schedule: { ...schedule, id, workflowId: id } };
    expect(errorOf(schedules) === undefined).toBe(accepted);
  });

  it.each([
    [{ kind: "workflow", workflowId: UUID, actorId: GUILD, parameters: { pseudo: "ana" } }, true],
    [{ parameters: { Pseudo: "ana" } }, false],
    [{ parameters: JSON.parse('{"__proto__":"x"}') }, false],
    [{ parameters: { pseudo: "x".repeat(1001) } }, false],
    [{ intervalMinutes: 525601 }, false],
    [{ channelId: "" }, false],
  ])("schedule fields %j accepted: %s", (fields, accepted) => {
    const request = { action: "saveSchedule", guildId: GUILD, schedule: { ...schedule, ...fields } };
    expect(errorOf(request) === undefined).toBe(accepted);
  });
});
