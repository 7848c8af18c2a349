import { describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { DropdownSelect, placeMenu } from "../../src/components/DropdownSelect";
import { useConfirm } from "../../src/components/ConfirmDialog";

function renderSelect(props: Partial<Parameters<typeof DropdownSelect>[0]> = {}, children?: React.ReactNode) {
  const onChange = vi.fn();
  render(
    <DropdownSelect aria-label="Salon" onChange={onChange} {...props}>
      {children ?? (
        <>
          <option value="a">Annonces</option>
          <optgroup disabled>
            <option value="b">Blabla</option>
          </optgroup>
          <option value="c">Cuisine</option>
          <option>Détente</option>
        </>
      )}
    </DropdownSelect>,
  );
  const button = screen.getByRole("combobox");
  const key = (name: string, init: Partial<KeyboardEventInit> = {}) =>
    fireEvent.keyDown(button, { key: name, ...init });
  const active = () => document.querySelector(".vorlane-select-option.active")?.textContent ?? null;
  return { button, key, active, onChange };
}

describe("DropdownSelect", () => {
  it("opens on the current value, moves over disabled options with wrap-around, and chooses with Enter", () => {
    const { button, key, active, onChange } = renderSelect({ defaultValue: "c" });
    expect(button.textContent).toBe("Cuisine");
    key("ArrowDown");
    expect(button.getAttribute("aria-expanded")).toBe("true");
    expect(active()).toBe("Cuisine");
    key("ArrowDown");
    expect(active()).toBe("Détente");
    key("ArrowDown");
    expect(active()).toBe("Annonces");
    key("ArrowDown");
    expect(active()).toBe("Cuisine");
    key("ArrowUp");
    key("ArrowUp");
    expect(active()).toBe("Détente");
    key("Home");
    expect(active()).toBe("Annonces");
    key("End");
    expect(active()).toBe("Détente");
    key("Enter");
    expect(onChange).toHaveBeenCalledWith(expect.objectContaining({ target: { value: "Détente" } }));
    expect(button.getAttribute("aria-expanded")).toBe("false");
    expect(button.textContent).toBe("Détente");
    expect(document.activeElement).toBe(button);
  });

  it("shows Sélectionner… for a value no option has and activates the first enabled option", () => {
    const { button, key, active } = renderSelect({ value: "zzz" }, [
      <option key="1" value="x" disabled>
        Xylo
      </option>,
      <option key="2" value="y">
        Yack
      </option>,
    ]);
    expect(button.textContent).toBe("Sélectionner…");
    key(" ");
    expect(active()).toBe("Yack");
    expect(document.querySelectorAll("[aria-selected=true]")).toHaveLength(0);
  });

  it("with every option disabled opens on index 0 and no key changes or chooses anything", () => {
    const { key, active, onChange } = renderSelect({}, [
      <option key="1" disabled>
        Un
      </option>,
      <option key="2" disabled>
        Deux
      </option>,
    ]);
    key("Enter");
    expect(active()).toBe("Un");
    for (const name of ["ArrowDown", "ArrowUp", "Home", "End", "Enter"]) key(name);
    expect(active()).toBe("Un");
    expect(onChange).not.toHaveBeenCalled();
  });

  it("says when there is no option", () => {
    const { key } = renderSelect({}, []);
    key("ArrowDown");
    expect(screen.getByRole("listbox", { name: "Salon" }).textContent).toBe("Aucune option disponible");
  });

  it("type-ahead gathers keys until a pause of 650 ms, never choosing", () => {
    vi.useFakeTimers();
    const { button, key, active, onChange } = renderSelect({}, [
      <option key="1">Alpha</option>,
      <option key="2">Abeille</option>,
      <option key="3">Bravo</option>,
    ]);
    key("a");
    expect(button.getAttribute("aria-expanded")).toBe("true");
    expect(active()).toBe("Alpha");
    key("b");
    expect(active()).toBe("Abeille");
    act(() => vi.advanceTimersByTime(651));
    key("b");
    expect(active()).toBe("Bravo");
    key("z", { ctrlKey: false });
    expect(active()).toBe("Bravo");
    expect(onChange).not.toHaveBeenCalled();
    vi.useRealTimers();
  });

  it("refuses to open when disabled, directly or through a disabled fieldset", () => {
    render(
      <fieldset disabled>
        <DropdownSelect aria-label="Rôle">
          <option>Un</option>
        </DropdownSelect>
      </fieldset>,
    );
    const button = screen.getByRole("combobox");
    fireEvent.keyDown(button, { key: "ArrowDown" });
    fireEvent.click(button);
    expect(button.getAttribute("aria-expanded")).toBe("false");
  });

  it("closes on Escape inside a confirmation without answering the confirmation", async () => {
    let answer: boolean | undefined;
    function Page() {
      const { confirm, dialog } = useConfirm();
      const [asked, setAsked] = useState(false);
      if (!asked) {
        setAsked(true);
        void confirm({ title: "Titre", description: "Texte" }).then((value) => (answer = value));
      }
      return (
        <>
          {dialog}
          <DropdownSelect aria-label="Dans la boîte">
            <option>Un</option>
          </DropdownSelect>
        </>
      );
    }
    render(<Page />);
    const button = screen.getByRole("combobox");
    fireEvent.keyDown(button, { key: "ArrowDown" });
    fireEvent.keyDown(button, { key: "Escape" });
    expect(button.getAttribute("aria-expanded")).toBe("false");
    expect(screen.queryByRole("alertdialog")).not.toBeNull();
    fireEvent.keyDown(button, { key: "Escape" });
    await act(async () => {});
    expect(screen.queryByRole("alertdialog")).toBeNull();
    expect(answer).toBe(false);
  });
});

describe("placeMenu", () => {
  it.each([
    [
      "below when it fits",
      { top: 100, bottom: 140, left: 50, width: 300 },
      3,
      { left: 50, top: 146, width: 300, maxHeight: 126 },
    ],
    [
      "above when the room below is short",
      { top: 700, bottom: 740, left: 50, width: 300 },
      10,
      { left: 50, top: 414, width: 300, maxHeight: 280 },
    ],
    [
      "no options: 44 high",
      { top: 100, bottom: 140, left: 50, width: 300 },
      0,
      { left: 50, top: 146, width: 300, maxHeight: 44 },
    ],
    [
      "kept inside the right edge",
      { top: 100, bottom: 140, left: 900, width: 300 },
      1,
      { left: 692, top: 146, width: 300, maxHeight: 50 },
    ],
    [
      "never above the top margin",
      { top: 60, bottom: 800, left: 0, width: 2000 },
      5,
      { left: 8, top: 8, width: 984, maxHeight: 48 },
    ],
  ])("places the list %s", (_, rect, count, expected) => {
    expect(placeMenu(rect, count, 1000, 850)).toEqual(expected);
  });
});
