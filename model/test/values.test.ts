import { describe, expect, it } from "vitest";
import {
  compareValues,
  computeMath,
  drawRandomNumber,
  fitText,
  RENDERED_TEXT_MAX_LENGTH,
  RENDERED_TEXT_TOO_LONG,
  renderTemplate,
  WorkflowError,
} from "../src/index";

describe("renderTemplate", () => {
  const context = { username: "Ana", user: "@Ana", server: "Club", count: "42", "option:pseudo": "ana_92" };
  it.each([
    ["Bonjour {var:inconnue}", {}, "Bonjour "],
    ["{var:x}", { x: "{server}" }, "{server}"],
    ["{username} {user} {server} {count} {option:pseudo} {option:autre}", {}, "Ana @Ana Club 42 ana_92 "],
    ["{var:a}{var:b}", { a: "{var:", b: "a}" }, "{var:a}"],
    ["{ username } {Server} {var:X} {var:} {option:9}", {}, "{ username } {Server} {var:X} {var:} {option:9}"],
    ["{var:constructor}{var:tostring}", {}, ""],
  ])("%j", (text, variables, rendered) => {
    expect(renderTemplate(text, context, variables)).toBe(rendered);
  });

  it("gives a text up to its bound, and fails past it whatever makes it longer", () => {
    const half = "x".repeat(RENDERED_TEXT_MAX_LENGTH / 2);
    expect(renderTemplate("{var:a}{var:a}", context, { a: half })).toHaveLength(RENDERED_TEXT_MAX_LENGTH);
    for (const [text, variables] of [
      ["{var:a}{var:a}!", { a: half }],
      ["{var:a}{var:a}{username}", { a: half }],
      ["{var:a}", { a: `${half}${half}!` }],
    ] as const) {
      expect(() => renderTemplate(text, context, variables)).toThrow(new WorkflowError(RENDERED_TEXT_TOO_LONG));
    }
  });
});

describe("compareValues", () => {
  it.each([
    ["abc", "equals", "abc", true],
    ["abc", "equals", "ABC", false],
    ["bonjour", "contains", "jour", true],
    ["bonjour", "contains", "", true],
    ["", "lte", "100", true],
    [" 12 ", "gte", "12", true],
    ["9", "gte", "10", false],
    ["abc", "gte", "abc", false],
    ["abc", "lte", "1", false],
  ] as const)("%j %s %j is %s", (left, operator, right, expected) => {
    expect(compareValues(left, operator, right)).toBe(expected);
  });
});

describe("computeMath", () => {
  it.each([
    ["10", "divide", "4", "2.5"],
    ["0.1", "add", "0.2", "0.30000000000000004"],
    ["3", "subtract", "5", "-2"],
    ["6", "multiply", "7", "42"],
    ["3", "min", "-1", "-1"],
    [" 3 ", "max", "1e1", "10"],
  ] as const)("%j %s %j = %j", (left, calculation, right, result) => {
    expect(computeMath(left, calculation, right)).toBe(result);
  });

  it.each([
    ["", "add", "1", "Renseignez les deux nombres du calcul."],
    ["1", "add", "  ", "Renseignez les deux nombres du calcul."],
    ["abc", "add", "1", "Calcul : nombres invalides."],
    ["1", "add", "Infinity", "Calcul : nombres invalides."],
    ["1", "divide", "0", "La division par zéro est impossible."],
    ["9007199254740991", "add", "1", "Résultat de calcul hors limites numériques."],
    ["-9007199254740991", "subtract", "1", "Résultat de calcul hors limites numériques."],
  ] as const)("%j %s %j fails", (left, calculation, right, message) => {
    expect(() => computeMath(left, calculation, right)).toThrow(new WorkflowError(message));
  });
});

describe("drawRandomNumber", () => {
  it("draws between both bounds included", () => {
    expect(drawRandomNumber(5, 5)).toBe("5");
    expect(drawRandomNumber(1, 6, () => 0)).toBe("1");
    expect(drawRandomNumber(1, 6, () => 0.999999)).toBe("6");
    expect(drawRandomNumber(-1000000, 1000000, () => 0.5)).toBe("0");
  });

  it.each([
    [10, 9],
    [1.5, 2],
    [-1000001, 0],
    [0, 1000001],
  ])("refuses the bounds %s and %s", (min, max) => {
    expect(() => drawRandomNumber(min, max)).toThrow("Bornes du tirage invalides.");
  });
});

describe("fitText", () => {
  it.each([
    ["court", 10, "court"],
    ["x".repeat(10), 10, "x".repeat(10)],
    ["x".repeat(11), 10, `${"x".repeat(9)}…`],
    [`${"x".repeat(8)}😀😀`, 10, `${"x".repeat(8)}…`],
  ])("fits %j into %i code units", (text, limit, fitted) => {
    expect(fitText(text, limit)).toBe(fitted);
    expect(fitText(text, limit).length).toBeLessThanOrEqual(limit);
  });
});
