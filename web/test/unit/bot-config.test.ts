import { describe, expect, it } from "vitest";
import { buildConfig, configError } from "../../src/pages/botConfig";

const saved = {
  config: {
    applicationId: "123456789012345678",
    guildId: "987654321098765432",
    minimizeToTray: false,
    memberEvents: true,
  },
  tokenSaved: true,
};

describe("bot configuration record", () => {
  it("trims the id and carries the saved server and tray switch over, with defaults without a saved record", () => {
    expect(buildConfig("  11111111111111111 ", false, saved)).toEqual({
      applicationId: "11111111111111111",
      guildId: "987654321098765432",
      minimizeToTray: false,
      memberEvents: false,
    });
    expect(buildConfig("11111111111111111", true, undefined)).toEqual({
      applicationId: "11111111111111111",
      guildId: "",
      minimizeToTray: true,
      memberEvents: true,
    });
  });

  it.each([
    ["12345678901234567", "", null],
    ["12345678901234567890", "98765432109876543", null],
    ["1234567890123456", "", "Identifiant Discord invalide (17 à 20 chiffres)."],
    ["123456789012345678901", "", "Identifiant Discord invalide (17 à 20 chiffres)."],
    ["12345678901234567a", "", "Identifiant Discord invalide (17 à 20 chiffres)."],
    ["١٢٣٤٥٦٧٨٩٠١٢٣٤٥٦٧٨", "", "Identifiant Discord invalide (17 à 20 chiffres)."],
    ["12345678901234567", "12", "Identifiant Discord invalide (17 à 20 chiffres)."],
  ])("application id %j with server %j gives %j", (applicationId, guildId, message) => {
    expect(configError({ applicationId, guildId, minimizeToTray: true, memberEvents: false })).toBe(message);
  });

  it("refuses a key outside the record", () => {
    const config = {
      applicationId: "12345678901234567",
      guildId: "",
      minimizeToTray: true,
      memberEvents: false,
      token: "x",
    };
    expect(configError(config)).not.toBeNull();
  });
});
