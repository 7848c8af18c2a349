import { describe, expect, it } from "vitest";
import {
  checkModulesConfig,
  defaultModulesConfig,
  rolesToAdd,
  rolesToRemove,
  rulesButtonsOf,
  type ModulesConfig,
} from "../src/index";

const CHANNEL = "123456789012345678";
const ROLE_A = "223456789012345678";
const ROLE_B = "323456789012345678";

type Edit = (config: ModulesConfig) => void;

function messagesOf(edit: Edit): string[] {
  const config = defaultModulesConfig();
  edit(config);
  const result = checkModulesConfig(config);
  return result.success ? [] : result.problems.map((problem) => problem.message);
}

function pathsOf(edit: Edit): string[] {
  const config = defaultModulesConfig();
  edit(config);
  const result = checkModulesConfig(config);
  return result.success ? [] : result.problems.map((problem) => problem.path.join("."));
}

describe("module settings check", () => {
  it("returns the default document unchanged and fills in missing defaults", () => {
    expect(checkModulesConfig(defaultModulesConfig())).toEqual({ success: true, data: defaultModulesConfig() });
    const config = defaultModulesConfig() as unknown as Record<string, Record<string, unknown>>;
    delete config.rules!.buttonsEnabled;
    delete config.rules!.buttonLabel;
    delete config.autorole!.roleId;
    const result = checkModulesConfig(config);
    expect(result.success && result.data.rules.buttonsEnabled).toBe(true);
    expect(result.success && result.data.rules.buttonLabel).toBe("J’accepte le règlement");
    expect(result.success && result.data.autorole).toEqual({ enabled: false, roleId: "" });
  });

  it.each<[string, Edit, string[]]>([
    [
      "a three-digit channel",
      (c) => void (c.welcome.channelId = "123"),
      ["Identifiant Discord invalide (17 à 20 chiffres)."],
    ],
    ["a role listed twice", (c) => void (c.autorole.roleIds = [ROLE_A, ROLE_A]), ["Chaque rôle doit être unique."]],
    ["an empty welcome title", (c) => void (c.welcome.title = ""), []],
    ["lower-case colour", (c) => void (c.rules.color = "#abcdef"), []],
    [
      "enabled welcome without a channel",
      (c) => void (c.welcome.enabled = true),
      ["Choisissez un salon pour ce module."],
    ],
    [
      "enabled auto-role with an empty list and a single id",
      (c) => Object.assign(c.autorole, { enabled: true, roleIds: [], roleId: ROLE_A }),
      ["Choisissez un rôle."],
    ],
    ["enabled rules without a channel", (c) => void (c.rules.enabled = true), ["Choisissez le salon du règlement."]],
    [
      "an empty button list, module disabled",
      (c) => void (c.rules.buttons = []),
      ["Ajoutez au moins un bouton ou désactivez les boutons."],
    ],
    [
      "an empty button list, buttons disabled",
      (c) => Object.assign(c.rules, { buttons: [], buttonsEnabled: false }),
      [],
    ],
    [
      "two buttons with one id, buttons disabled",
      (c) =>
        Object.assign(c.rules, {
          buttonsEnabled: false,
          buttons: [
            { id: "ok", label: "A", style: "success" },
            { id: "ok", label: "B", style: "danger" },
          ],
        }),
      ["Chaque bouton doit avoir un identifiant unique."],
    ],
    [
      "a role given and taken, buttons disabled",
      (c) => Object.assign(c.rules, { buttonsEnabled: false, roleIds: [ROLE_A], removeRoleIds: [ROLE_A] }),
      ["Choisissez des rôles différents à attribuer et à retirer."],
    ],
    [
      "a button compared with its own lists only",
      (c) =>
        Object.assign(c.rules, {
          roleId: ROLE_A,
          buttons: [{ id: "b", label: "B", style: "primary", roleIds: [ROLE_B], removeRoleIds: [ROLE_A] }],
        }),
      [],
    ],
    [
      "a button taking a default role it gives",
      (c) =>
        Object.assign(c.rules, {
          roleId: ROLE_A,
          buttons: [{ id: "b", label: "B", style: "primary", removeRoleIds: [ROLE_A] }],
        }),
      ["Choisissez des rôles différents à attribuer et à retirer."],
    ],
    [
      "every cross-field rule at once, in order",
      (c) => {
        c.welcome.enabled = true;
        c.departure.enabled = true;
        Object.assign(c.autorole, { enabled: true });
        Object.assign(c.rules, { enabled: true, buttons: [], roleIds: [ROLE_A], removeRoleId: ROLE_A });
      },
      [
        "Choisissez un salon pour ce module.",
        "Choisissez un salon pour ce module.",
        "Choisissez un rôle.",
        "Choisissez le salon du règlement.",
        "Ajoutez au moins un bouton ou désactivez les boutons.",
        "Choisissez des rôles différents à attribuer et à retirer.",
      ],
    ],
  ])("%s", (_label, edit, messages) => {
    expect(messagesOf(edit)).toEqual(messages);
  });

  it("reports field problems in document order before the cross-field rules", () => {
    const edit: Edit = (c) => {
      c.welcome.enabled = true;
      c.welcome.text = "";
      c.departure.color = "823BE5";
      (c.rules as unknown as Record<string, unknown>).extra = 1;
      c.rules.title = "";
      c.moderation.logChannelId = "1";
    };
    expect(pathsOf(edit)).toEqual([
      "welcome.text",
      "departure.color",
      "rules.title",
      "rules",
      "moderation.logChannelId",
      "welcome.channelId",
    ]);
    expect(messagesOf(edit)[0]).not.toBe("Choisissez un salon pour ce module.");
  });
});

describe("role sets and buttons", () => {
  it("prefers a present list, even empty, to the single id", () => {
    expect(rolesToAdd({ roleIds: [], roleId: ROLE_A })).toEqual([]);
    expect(rolesToAdd({ roleId: ROLE_A })).toEqual([ROLE_A]);
    expect(rolesToAdd({ roleId: "" })).toEqual([]);
    expect(rolesToRemove({ removeRoleIds: [ROLE_B], removeRoleId: ROLE_A })).toEqual([ROLE_B]);
    expect(rolesToRemove({ removeRoleId: ROLE_A })).toEqual([ROLE_A]);
  });

  it("gives one accept button when the rules hold no list", () => {
    const rules = defaultModulesConfig().rules;
    expect(rulesButtonsOf(rules)).toEqual([{ id: "accept", label: "J’accepte le règlement", style: "success" }]);
    expect(rulesButtonsOf({ ...rules, buttons: [] })).toEqual([]);
  });

  it("makes a new default document at every call", () => {
    defaultModulesConfig().welcome.text = "changé";
    expect(defaultModulesConfig().welcome.text).toContain("Bienvenue");
    expect(
      checkModulesConfig({
        ...defaultModulesConfig(),
        welcome: { ...defaultModulesConfig().welcome, channelId: CHANNEL, enabled: true },
      }).success,
    ).toBe(true);
  });
});
