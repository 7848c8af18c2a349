import { describe, expect, it } from "vitest";
import { exceedsJsonDepth, JSON_TOO_DEEP, parseUserJson, validateWorkflow } from "../src/index";
import { nested } from "./support/documents";

const arrays = (levels: number, inside = "") => "[".repeat(levels) + inside + "]".repeat(levels);

describe("nesting bound of the JSON the user hands over", () => {
  it.each([
    ["64 levels of arrays", arrays(64), false],
    ["65 levels of arrays", arrays(65), true],
    ["65 levels of objects", '{"a":'.repeat(65) + "1" + "}".repeat(65), true],
    ["brackets inside a string", `{"a":"${"[{".repeat(100)}"}`, false],
    ["an escaped quote inside a string", arrays(1, `"\\"${"[".repeat(100)}"`), false],
    ["an escaped backslash before the closing quote", arrays(1, `"\\\\",${arrays(64)}`), true],
    ["siblings each within the bound", `[${arrays(63)},${arrays(63)}]`, false],
  ])("%s: too deep %s", (_case, text, tooDeep) => {
    expect(exceedsJsonDepth(text)).toBe(tooDeep);
  });

  it("refuses a text nested 100,000 levels with its own sentence, before parsing it", () => {
    expect(() => parseUserJson(arrays(100_000))).toThrow(JSON_TOO_DEEP);
    expect(() => parseUserJson(arrays(100_000, "oops"))).toThrow(JSON_TOO_DEEP);
  });

  it("reads the deepest command that validation accepts", () => {
    const deepest = validateWorkflow(nested(8));
    expect(parseUserJson(JSON.stringify(deepest))).toEqual(deepest);
  });
});
