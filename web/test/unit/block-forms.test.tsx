import { describe, expect, it, vi } from "vitest";
import { fireEvent, render, screen } from "@testing-library/react";
import { newBlockData, type BlockKind, type GuildData } from "@vorlane/model";
import { PropertyForm } from "../../src/editor/forms/PropertyForm";

const GUILD: GuildData = {
  channels: [{ id: "623456789012345678", name: "general" }],
  roles: [
    { id: "423456789012345678", name: "Membre", assignable: true },
    { id: "523456789012345678", name: "Admin", assignable: false },
  ],
  memberEvents: false,
};

/** Renders the form of a new block of `kind` (or of `form`; `guild` null: not loaded), and answers its update function. */
function renderForm(
  kind: Exclude<BlockKind, "slash">,
  form: object = newBlockData(kind),
  guild: GuildData | null = GUILD,
) {
  const update = vi.fn();
  render(<PropertyForm kind={kind} form={form as never} update={update} guild={guild ?? undefined} />);
  return update;
}

const type = (label: string, value: string) => fireEvent.change(screen.getByLabelText(label), { target: { value } });

describe("block property forms", () => {
  it("hands over only the field a control changes", () => {
    const cases: [Exclude<BlockKind, "slash">, () => void, object][] = [
      ["randomNumber", () => type("Nombre minimum", ""), { min: 0 }],
      ["randomNumber", () => type("Nombre maximum", "-12"), { max: -12 }],
      [
        "randomMessage",
        () => type("Messages aléatoires (un par ligne)", "Salut\n\nCoucou"),
        { texts: ["Salut", "", "Coucou"] },
      ],
      ["sendChannel", () => type("ID du salon cible", "{var:salon}"), { channelId: "{var:salon}" }],
      ["setVariable", () => type("Clé de donnée / variable", "score"), { key: "score" }],
      ["log", () => type("Message", "Fin"), { text: "Fin" }],
    ];
    for (const [kind, act, patch] of cases) {
      const update = renderForm(kind);
      act();
      expect(update).toHaveBeenCalledWith(patch);
      document.body.innerHTML = "";
    }
  });

  it("writes the whole button list, starting from the one shown for a block without buttons", () => {
    const update = renderForm("button");
    type("Libellé", "Suite");
    expect(update).toHaveBeenCalledWith({ buttons: [{ label: "Suite", value: "continue", style: "primary" }] });
  });

  it("keys a new reusable-block parameter after the section's count", () => {
    const form = { ...newBlockData("composition"), inputs: [{ key: "param_2", type: "string", value: "" }] };
    const update = renderForm("composition", form);
    fireEvent.click(screen.getByRole("button", { name: "Ajouter une entrée" }));
    expect(update).toHaveBeenCalledWith({
      inputs: [
        { key: "param_2", type: "string", value: "" },
        { key: "param_2", type: "string", value: "" },
      ],
    });
  });

  it("empties a condition's value when its kind of test changes", () => {
    const update = renderForm("condition", { field: "memberHasRole", value: GUILD.roles[0].id });
    fireEvent.click(screen.getByRole("combobox", { name: "Condition" }));
    fireEvent.click(screen.getByRole("option", { name: "La commande est dans un salon" }));
    expect(update).toHaveBeenCalledWith({ field: "channelIs", value: "" });
  });

  it("offers only the empty entry until the server's data has loaded", () => {
    renderForm("addRole", newBlockData("addRole"), null);
    fireEvent.click(screen.getByRole("combobox", { name: "Rôle du membre qui exécute la commande" }));
    expect(screen.getAllByRole("option").map((option) => option.textContent)).toEqual(["Sélectionnez un rôle"]);
  });

  it("stops adding at the limits: five form fields, 25 menu options", () => {
    const field = (n: number) => ({ key: `champ${n}`, label: "Champ", required: true, paragraph: false });
    renderForm("form", { ...newBlockData("form"), fields: [1, 2, 3, 4, 5].map(field) });
    expect(screen.getByRole("button", { name: "Ajouter un champ" }).hasAttribute("disabled")).toBe(true);
    document.body.innerHTML = "";
    const options = Array.from({ length: 25 }, (_, n) => ({ label: "Option", value: `o${n}` }));
    renderForm("menu", { text: "Choix", options });
    expect(screen.getByRole("button", { name: "Ajouter une option" }).hasAttribute("disabled")).toBe(true);
  });
});
