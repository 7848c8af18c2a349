import { describe, expect, it } from "vitest";
import { act, fireEvent, render, renderHook, screen } from "@testing-library/react";
import { useState } from "react";
import { useConfirm, type ConfirmOptions } from "../../src/components/ConfirmDialog";
import { ResourceChecklist, type ChecklistItem } from "../../src/components/ResourceChecklist";
import { useGuildSelection } from "../../src/components/useGuildSelection";
import type { RuntimeStatus } from "../../src/api/types";

describe("useConfirm", () => {
  function setUp() {
    const hook = renderHook(() => useConfirm());
    const view = render(<>{hook.result.current.dialog}</>);
    const rerender = () => view.rerender(<>{hook.result.current.dialog}</>);
    const ask = (options: ConfirmOptions) => {
      let answer: Promise<boolean> | undefined;
      act(() => {
        answer = hook.result.current.confirm(options);
      });
      rerender();
      return answer!;
    };
    return { hook, ask, rerender };
  }

  it("focuses cancel, traps Tab among the buttons, and gives focus back when answered", async () => {
    const opener = document.createElement("button");
    document.body.append(opener);
    opener.focus();
    const { ask, rerender } = setUp();
    const answer = ask({ title: "Supprimer ?", description: "Définitif.", danger: true, confirmLabel: "Supprimer" });
    const cancel = screen.getByRole("button", { name: "Annuler" });
    const confirm = screen.getByRole("button", { name: "Supprimer" });
    expect(confirm.className).toBe("danger-quiet");
    expect(document.activeElement).toBe(cancel);
    fireEvent.keyDown(document, { key: "Tab", shiftKey: true });
    expect(document.activeElement).toBe(confirm);
    fireEvent.keyDown(document, { key: "Tab" });
    expect(document.activeElement).toBe(cancel);
    fireEvent.click(confirm);
    await expect(answer).resolves.toBe(true);
    rerender();
    expect(screen.queryByRole("alertdialog")).toBeNull();
    expect(document.activeElement).toBe(opener);
    opener.remove();
  });

  it("answers false to a replaced confirmation, to Escape and when the page goes away", async () => {
    const { hook, ask, rerender } = setUp();
    const first = ask({ title: "Un", description: "" });
    const second = ask({ title: "Deux", description: "" });
    await expect(first).resolves.toBe(false);
    expect(screen.getByRole("heading").textContent).toBe("Deux");
    expect(screen.getByRole("button", { name: "Confirmer" }).className).toBe("primary");
    fireEvent.keyDown(document.body, { key: "Escape" });
    await expect(second).resolves.toBe(false);
    rerender();
    const third = ask({ title: "Trois", description: "" });
    hook.unmount();
    await expect(third).resolves.toBe(false);
  });
});

describe("useGuildSelection", () => {
  const status = (...ids: string[]) =>
    ({
      status: "connected",
      logs: [],
      publishedGuilds: [],
      guilds: ids.map((id) => ({ id, name: id, memberCount: 1 })),
    }) as RuntimeStatus;

  it.each([
    ["one server, nothing stored: it is chosen", null, ["111"], "111"],
    ["two servers, nothing stored: none", null, ["111", "222"], ""],
    ["the stored server when the bot sees it", "222", ["111", "222"], "222"],
    ["a stored server the bot no longer sees is ignored", "333", ["111", "222"], ""],
  ])("%s", (_, stored, ids, expected) => {
    if (stored) localStorage.setItem("vorlane:lastCommandGuild", stored);
    const { result } = renderHook(() => useGuildSelection(status(...ids), true));
    expect(result.current[0]).toBe(expected);
    expect(localStorage.getItem("vorlane:lastCommandGuild")).toBe(stored);
  });

  it("keeps the choice while disconnected or still seen, remembers only the user's choice", () => {
    const { result, rerender } = renderHook(({ s, connected }) => useGuildSelection(s, connected), {
      initialProps: { s: status("111", "222"), connected: true },
    });
    act(() => result.current[1]("222"));
    expect(localStorage.getItem("vorlane:lastCommandGuild")).toBe("222");
    rerender({ s: status("222", "333"), connected: true });
    expect(result.current[0]).toBe("222");
    rerender({ s: status(), connected: false });
    expect(result.current[0]).toBe("222");
    rerender({ s: status("444"), connected: true });
    expect(result.current[0]).toBe("444");
    expect(localStorage.getItem("vorlane:lastCommandGuild")).toBe("222");
  });
});

describe("ResourceChecklist", () => {
  function Harness({ items, initial }: { items: ChecklistItem[]; initial: string[] }) {
    const [values, setValues] = useState(initial);
    return (
      <>
        <ResourceChecklist
          label="Rôles autorisés"
          items={items}
          values={values}
          onChange={setValues}
          allLabel="Tous les rôles"
        />
        <output>{values.join(",")}</output>
      </>
    );
  }

  it("filters, ticks at the end, unticks unassignable and missing ids, and clears", () => {
    render(
      <Harness
        items={[
          { id: "1", name: "Modérateur" },
          { id: "2", name: "Membre", disabled: true },
          { id: "3", name: "Admin", disabled: true },
        ]}
        initial={["2", "99"]}
      />,
    );
    const box = (name: string) => screen.getByRole("checkbox", { name }) as HTMLInputElement;
    expect(box("Membre").disabled).toBe(false);
    expect(box("Admin").disabled).toBe(true);
    expect(box("Indisponible · 99").checked).toBe(true);
    expect(screen.getByText("2 sélection(s)")).toBeTruthy();
    fireEvent.click(box("Modérateur"));
    expect(screen.getByRole("status").textContent).toBe("2,99,1");
    fireEvent.click(box("Membre"));
    fireEvent.click(box("Indisponible · 99"));
    expect(screen.getByRole("status").textContent).toBe("1");
    fireEvent.change(screen.getByRole("searchbox", { name: "Rechercher : Rôles autorisés" }), {
      target: { value: "MOD" },
    });
    expect(screen.getAllByRole("checkbox")).toHaveLength(1);
    fireEvent.click(screen.getByRole("button", { name: "Tous les rôles" }));
    expect(screen.getByRole("status").textContent).toBe("");
    expect(screen.getByRole("button", { name: "Tous les rôles ✓" }).getAttribute("aria-pressed")).toBe("true");
    expect(screen.getByText("Aucune restriction supplémentaire")).toBeTruthy();
  });

  it("asks to connect the bot when there is nothing to list", () => {
    render(<Harness items={[]} initial={[]} />);
    expect(screen.getByText("Connectez le bot pour charger les ressources du serveur.")).toBeTruthy();
  });
});
