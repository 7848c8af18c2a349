import { describe, expect, it } from "vitest";
import { runLocalBlock, type Variables } from "../src/index";
import { mapStore } from "./support/adapter";
import { block } from "./support/documents";

function runOn(stored: Record<string, string>, node: ReturnType<typeof block>) {
  const store = mapStore(new Map(Object.entries(stored)));
  const variables: Variables = { montant: "3" };
  const render = (text: string) => text.replace("{var:montant}", variables.montant!);
  const outcome = runLocalBlock(node, { variables, render, store });
  return { outcome, variables, values: Object.fromEntries(store.values) };
}

describe("stored values of the local base and of the older storage", () => {
  it.each([
    ["read unset", {}, block("d", "database", { operation: "read" }), "0", {}],
    [
      "set",
      {},
      block("d", "database", { operation: "set", value: "{var:montant}" }),
      "3",
      { "external:member:argent": "3" },
    ],
    [
      "add",
      { "external:member:argent": "7" },
      block("d", "database", { operation: "add", value: "{var:montant}" }),
      "10",
      { "external:member:argent": "10" },
    ],
    [
      "subtract to negative",
      {},
      block("d", "database", { operation: "subtract", value: "5" }),
      "-5",
      { "external:member:argent": "-5" },
    ],
    [
      "delete",
      { "external:server:argent": "9" },
      block("d", "database", { operation: "delete", scope: "server" }),
      "0",
      {},
    ],
    [
      "older storage, empty value adds 0",
      { "member:argent": "4" },
      block("d", "data", { operation: "add", value: "" }),
      "4",
      { "member:argent": "4" },
    ],
  ])("%s", (_label, stored, node, result, after) => {
    const run = runOn(stored, node);
    expect(run.variables.solde).toBe(result);
    expect(run.values).toEqual(after);
  });

  it.each([
    ["an empty value", {}, { operation: "add", value: "" }],
    ["a blank stored value", { "external:member:argent": " " }, { operation: "add", value: "1" }],
    ["a fraction", {}, { operation: "add", value: "1.5" }],
    ["text", { "external:member:argent": "riche" }, { operation: "subtract", value: "1" }],
    ["an unsafe result", { "external:member:argent": "9007199254740991" }, { operation: "add", value: "1" }],
  ] as const)("refuses to add or subtract with %s", (_label, stored, data) => {
    expect(() => runOn(stored, block("d", "database", data))).toThrow("Les montants doivent être des entiers sûrs.");
  });
});

describe("local base conditions", () => {
  it.each([
    ["exists", undefined, "", "false"],
    ["exists", "", "", "true"],
    ["equals", undefined, "", "false"],
    ["equals", "oui", "oui", "true"],
    ["gte", "10", "10", "true"],
    ["gte", "", "0", "false"],
    ["lte", "5", " ", "false"],
    ["lte", "5", "abc", "false"],
  ] as const)("%s with %j stored against %j goes %s", (test, stored, value, branch) => {
    const run = runOn(
      stored === undefined ? {} : { "external:member:profil": stored },
      block("c", "databaseCondition", { test, value }),
    );
    expect(run.outcome).toEqual({ branch });
  });
});

describe("debit", () => {
  it.each([
    ["10", "7", "false", "7", "7"],
    ["10", "10", "true", "0", "0"],
    ["0", undefined, "true", "0", "0"],
  ] as const)("of %s on a balance of %s goes %s", (amount, balance, branch, solde, stored) => {
    const run = runOn(
      balance === undefined ? {} : { "external:member:argent": balance },
      block("d", "debit", { amount }),
    );
    expect(run.outcome).toEqual({ branch });
    expect(run.variables.solde).toBe(solde);
    if (balance !== undefined || branch === "true") expect(run.values["external:member:argent"]).toBe(stored);
  });

  it.each([["-1"], [""], ["1.5"], ["dix"]])("refuses an amount of %j", (amount) => {
    expect(() => runOn({}, block("d", "debit", { amount }))).toThrow(
      "Le débit exige des montants entiers positifs ou nuls.",
    );
  });
});

describe("other local blocks", () => {
  it("sets variables from math, draws and comparisons, and leaves other kinds alone", () => {
    expect(
      runOn({}, block("m", "math", { left: "{var:montant}", calculation: "multiply", right: "4" })).variables.total,
    ).toBe("12");
    expect(runOn({}, block("r", "randomNumber", { min: 7, max: 7 })).variables.tirage).toBe("7");
    expect(runOn({}, block("c", "compare", { left: "{var:montant}", operator: "lte", right: "2" })).outcome).toEqual({
      branch: "false",
    });
    expect(runOn({}, block("v", "setVariable", { key: "nom", value: "{var:montant}" })).variables.nom).toBe("3");
    expect(runOn({}, block("l", "log")).outcome).toBeUndefined();
  });
});
