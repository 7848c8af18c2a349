import { describe, expect, it } from "vitest";
import { defaultModulesConfig, rulesButtonsOf } from "@vorlane/model";
import { hasNextPage, ownerOf } from "../../src/pages/database/values";
import {
  addButton,
  editButton,
  newButtonId,
  readBackupFile,
  removeButton,
  setOwnRoles,
  withRolesToAdd,
} from "../../src/pages/modules/documentEdits";
import { formOfSchedule, newScheduleForm, nextAtOf, scheduleOf } from "../../src/pages/automation/scheduleForm";

const MEMBER = "400000000000000001";
const ROLE = "300000000000000020";
const OTHER_ROLE = "300000000000000022";

describe("database values", () => {
  it.each([
    [1, undefined, false],
    [1, 25, false],
    [1, 26, true],
    [2, 26, false],
  ])("page %i of %s values has a next page: %s", (page, total, next) => {
    expect(hasNextPage(page, total)).toBe(next);
  });

  it("writes for the server, or for a member whose trimmed id has 17 to 20 digits", () => {
    expect(ownerOf("server", "anything")).toBe("server");
    expect(ownerOf("member", `  ${MEMBER} `)).toBe(MEMBER);
    for (const id of ["", "1234567890123456", "123456789012345678901", "40000000000000000a"]) {
      expect(() => ownerOf("member", id)).toThrow("Renseignez l’identifiant Discord du membre.");
    }
  });
});

describe("module document edits", () => {
  it("writes a role set as its list and its first id", () => {
    expect(withRolesToAdd({ enabled: true, roleId: "" }, [ROLE, OTHER_ROLE])).toEqual({
      enabled: true,
      roleIds: [ROLE, OTHER_ROLE],
      roleId: ROLE,
    });
    expect(withRolesToAdd({ enabled: true, roleId: ROLE }, [])).toEqual({ enabled: true, roleIds: [], roleId: "" });
  });

  it("stores the default button explicitly on the first button edit, and can leave the list empty", () => {
    const rules = defaultModulesConfig().rules;
    const edited = editButton(rules, "accept", (button) => ({ ...button, label: "OK" }));
    expect(edited.buttons).toEqual([{ id: "accept", label: "OK", style: "success" }]);
    expect(removeButton(rules, "accept").buttons).toEqual([]);
    const added = addButton(rules, "b".repeat(32));
    expect(rulesButtonsOf(added).map((button) => [button.id, button.label, button.style])).toEqual([
      ["accept", "J’accepte le règlement", "success"],
      ["b".repeat(32), "Accepter", "success"],
    ]);
    expect(newButtonId()).toMatch(/^[0-9a-f]{32}$/);
  });

  it("gives a button its own roles from the current defaults, and drops both lists when unchecked", () => {
    const rules = { ...defaultModulesConfig().rules, roleIds: [ROLE], removeRoleId: OTHER_ROLE };
    const [button] = rulesButtonsOf(rules);
    const own = setOwnRoles(rules, button!, true);
    expect(own).toEqual({ ...button, roleIds: [ROLE], removeRoleIds: [OTHER_ROLE] });
    expect(setOwnRoles(rules, own, false)).toEqual(button);
  });

  it("accepts a backup of exactly 256 KiB (what an export never passes) and refuses one byte more, before reading it", async () => {
    const exact = `{"a":"${"x".repeat(262_144 - 8)}"}`;
    expect(exact.length).toBe(262_144);
    await expect(readBackupFile(new Blob([exact]))).resolves.toEqual({ a: "x".repeat(262_136) });
    await expect(readBackupFile(new Blob([`${exact} `]))).rejects.toThrow(
      "Sauvegarde trop volumineuse (256 Ko maximum).",
    );
    await expect(readBackupFile(new Blob(["{pas du json"]))).rejects.toThrow(SyntaxError);
  });
});

describe("schedule form", () => {
  const now = Date.UTC(2026, 11, 14, 14, 0, 30);

  it("starts five minutes ahead, in UTC, cut to the minute", () => {
    expect(newScheduleForm(now).date).toBe("2026-12-14T14:05");
  });

  it("sends the form date as that UTC minute with zero seconds and milliseconds", () => {
    expect(nextAtOf("2026-12-14T14:05")).toBe("2026-12-14T14:05:00.000Z");
    expect(() => nextAtOf("")).toThrow(RangeError);
  });

  it("leaves the command's keys out of a message and the id out of a new schedule", () => {
    const form = {
      ...newScheduleForm(now),
      workflowId: "w",
      actorId: MEMBER,
      parameters: '{"a":"1"}',
      channelId: ROLE,
    };
    expect(scheduleOf(form)).toEqual({
      name: "Rappel",
      kind: "message",
      channelId: ROLE,
      text: "Votre message de rappel",
      nextAt: "2026-12-14T14:05:00.000Z",
      intervalMinutes: 0,
      enabled: true,
    });
    expect(scheduleOf({ ...form, kind: "workflow", editedId: "id-1" })).toMatchObject({
      id: "id-1",
      kind: "workflow",
      workflowId: "w",
      actorId: MEMBER,
      parameters: { a: "1" },
    });
    expect(() => scheduleOf({ ...form, kind: "workflow", parameters: "{" })).toThrow(SyntaxError);
  });

  it("edits a past schedule from five minutes ahead, and a future one at its own date", () => {
    const item = { id: "id-1", name: "Rappel", channelId: ROLE, text: "t", intervalMinutes: 60, enabled: false };
    expect(formOfSchedule({ ...item, nextAt: "2020-01-01T00:00:00.000Z" }, now)).toMatchObject({
      editedId: "id-1",
      date: "2026-12-14T14:05",
      kind: "message",
      parameters: "{}",
      enabled: false,
    });
    expect(formOfSchedule({ ...item, nextAt: "2027-01-01T09:30:00+02:00", parameters: { a: "1" } }, now)).toMatchObject(
      {
        date: "2027-01-01T07:30",
        parameters: '{\n  "a": "1"\n}',
      },
    );
  });
});
