import { afterEach, describe, expect, it, vi } from "vitest";
import { act, render, screen } from "@testing-library/react";
import { createElement } from "react";
import { EN_TRANSLATIONS } from "../../src/i18n/english";
import { navLabel, setLanguage, translate, useLanguage } from "../../src/i18n/language";

afterEach(() => setLanguage("fr"));

describe("translate", () => {
  it("returns every text unchanged in French", () => {
    expect(translate("  Annuler ")).toBe("  Annuler ");
  });

  it.each([
    ["Annuler ", "Cancel "],
    ["  Vue   d’ensemble ", "  Overview "],
    ["Vue\n\td’ensemble", "Overview"],
    ["Tickets et planification", "Tickets et planification"],
    ["   ", "   "],
    ["", ""],
    ["Paramètres de la commande", "Command settings"],
  ])("in English %j gives %j", (text, expected) => {
    setLanguage("en");
    expect(translate(text)).toBe(expected);
  });

  it("translates the navigation labels, leaving untranslated ones French", () => {
    setLanguage("en");
    expect(navLabel("dashboard")).toBe("Overview");
    expect(navLabel("automation")).toBe("Tickets et planification");
    expect(navLabel("database")).toBe("Base de données");
  });

  it("holds 212 normalised keys with non-empty values", () => {
    const keys = Object.keys(EN_TRANSLATIONS);
    expect(keys).toHaveLength(212);
    for (const key of keys) {
      expect(key).toBe(key.trim().replace(/\s+/g, " "));
      expect(EN_TRANSLATIONS[key]).not.toBe("");
      expect(key).not.toContain("'");
    }
  });
});

describe("setLanguage", () => {
  it("stores the language, sets the document language and re-renders subscribers", () => {
    function Probe() {
      useLanguage();
      return createElement("p", null, translate("Annuler"));
    }
    render(createElement(Probe));
    expect(screen.getByText("Annuler")).toBeTruthy();
    act(() => setLanguage("en"));
    expect(screen.getByText("Cancel")).toBeTruthy();
    expect(document.documentElement.lang).toBe("en");
    expect(window.localStorage.getItem("vorlane:language")).toBe("en");
    act(() => setLanguage("fr"));
    expect(screen.getByText("Annuler")).toBeTruthy();
    expect(window.localStorage.getItem("vorlane:language")).toBe("fr");
  });

  it("starts in English when the stored language is en, and survives a failing storage", async () => {
    window.localStorage.setItem("vorlane:language", "en");
    vi.resetModules();
    const fresh = await import("../../src/i18n/language");
    expect(fresh.getLanguage()).toBe("en");
    const spy = vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("quota");
    });
    expect(() => fresh.setLanguage("fr")).not.toThrow();
    expect(fresh.translate("Annuler")).toBe("Annuler");
    spy.mockRestore();
  });
});
