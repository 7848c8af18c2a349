import { describe, expect, it, vi } from "vitest";
import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { newBlockData, starterWorkflow, type GuildData, type WorkflowDocument } from "@vorlane/model";
import { PreviewForm } from "../../src/editor/preview/PreviewForm";
import { PreviewGraph } from "../../src/editor/preview/PreviewGraph";
import { PreviewPanel } from "../../src/editor/preview/PreviewPanel";

const RESOURCES: GuildData = {
  channels: [{ id: "300000000000000010", name: "général" }],
  roles: [{ id: "300000000000000020", name: "Membres", assignable: true }],
  memberEvents: false,
};

/** /choix: a menu, then a form on option a, then two styled buttons. */
function interactive(): WorkflowDocument {
  const at = { x: 0, y: 0 };
  return {
    schemaVersion: 1,
    name: "choix",
    description: "Choisir",
    nodes: [
      { ...starterWorkflow().nodes[0]!, position: at },
      { id: "pick", kind: "menu", position: at, data: newBlockData("menu") },
      { id: "ask", kind: "form", position: at, data: newBlockData("form") },
      {
        id: "go",
        kind: "button",
        position: at,
        data: {
          text: "Valider {var:prenom} ?",
          label: "Valider",
          buttons: [
            { label: "Oui", value: "oui", style: "success" },
            { label: "Non", value: "non", style: "danger" },
          ],
        },
      },
      { id: "yes", kind: "message", position: at, data: { text: "Merci {var:prenom} ({var:selection})" } },
      { id: "no", kind: "message", position: at, data: { text: "Tant pis" } },
      { id: "b", kind: "message", position: at, data: { text: "Option B" } },
    ],
    edges: [
      { id: "e1", source: "trigger", target: "pick", branch: "next" },
      { id: "e2", source: "pick", target: "ask", branch: "choice:a" },
      { id: "e3", source: "pick", target: "b", branch: "choice:b" },
      { id: "e4", source: "ask", target: "go", branch: "next" },
      { id: "e5", source: "go", target: "yes", branch: "choice:oui" },
      { id: "e6", source: "go", target: "no", branch: "choice:non" },
    ],
  };
}

function open(draft: WorkflowDocument) {
  const onClose = vi.fn();
  const view = render(<PreviewPanel draft={draft} resources={RESOURCES} onClose={onClose} />);
  return { onClose, view };
}

const transcript = () => document.querySelector(".preview-transcript") as HTMLElement;

describe("PreviewPanel", () => {
  it("runs /bonjour into the simulated channel and lists the run's end", async () => {
    open(starterWorkflow());
    expect(screen.getByRole("heading", { level: 2 }).textContent).toBe("Visualiser /bonjour");
    expect(document.querySelector(".preview-channel")!.textContent).toBe("# général");
    fireEvent.click(screen.getByRole("button", { name: "Exécuter l’aperçu" }));
    await waitFor(() => expect(transcript().textContent).toContain("Terminé · 2 blocs"));
    const message = within(transcript()).getByRole("article");
    expect(message.textContent).toBe(
      "VVorlaneAPP · simulationBonjour Visiteur ! Bienvenue sur Serveur de démonstration.",
    );
    expect(document.querySelector("[data-node-id=message]")!.getAttribute("data-phase")).toBe("exit");
  });

  it("answers a simulated menu, a form and styled buttons", async () => {
    open(interactive());
    fireEvent.click(screen.getByRole("button", { name: "Exécuter l’aperçu" }));
    const menu = await screen.findByRole("combobox", { name: "Menu simulé" });
    expect(menu.textContent).toBe("Choisir une option");
    fireEvent.click(menu);
    const options = screen.getAllByRole("option");
    expect(options.map((option) => option.textContent)).toEqual(["Choisir une option", "Option A", "Option B"]);
    fireEvent.click(options[1]!);

    fireEvent.click(await screen.findByRole("button", { name: "Ouvrir le formulaire" }));
    const field = screen.getByRole("textbox", { name: "Votre prénom" }) as HTMLInputElement;
    expect(field.required).toBe(true);
    expect(field.maxLength).toBe(1000);
    fireEvent.change(field, { target: { value: "Ada" } });
    fireEvent.click(screen.getByRole("button", { name: "Envoyer le formulaire" }));

    const yes = await screen.findByRole("button", { name: "Oui" });
    expect(yes.className).toBe("discord-button success");
    expect(screen.getByText("Valider Ada ?")).toBeTruthy();
    fireEvent.click(yes);
    await waitFor(() => expect(transcript().textContent).toContain("Merci Ada (oui)"));
    expect(transcript().textContent).toContain("menu → form → button → Terminé · 5 blocs");
  });

  it("stops the run and gives the focus back when Escape closes it", async () => {
    const opener = document.createElement("button");
    document.body.append(opener);
    opener.focus();
    const { onClose, view } = open(interactive());
    const overlay = screen.getByRole("dialog", { name: "Aperçu interactif" });
    expect(document.activeElement).toBe(overlay);
    fireEvent.click(screen.getByRole("button", { name: "Exécuter l’aperçu" }));
    await screen.findByRole("combobox", { name: "Menu simulé" });
    expect((screen.getByRole("button", { name: "Exécuter l’aperçu" }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.keyDown(document, { key: "Escape" });
    expect(onClose).toHaveBeenCalledTimes(1);
    // The run ended silently: no alert, the interaction is gone.
    expect(screen.queryByRole("combobox", { name: "Menu simulé" })).toBeNull();
    expect(screen.queryByRole("alert")).toBeNull();
    view.unmount();
    expect(document.activeElement).toBe(opener);
    opener.remove();
  });
});

describe("ids and keys named like an object's own properties", () => {
  const INHERITED = ["constructor", "__proto__", "toString", "hasOwnProperty"];

  it("draws each block of the graph with the phase of the run only", () => {
    const message = starterWorkflow().nodes[1]!;
    const flow: WorkflowDocument = {
      ...starterWorkflow(),
      nodes: INHERITED.map((id, index) => ({ ...message, id, position: { x: 300 * index, y: 0 } })),
    };
    const { container } = render(
      <PreviewGraph flow={flow} states={Object.fromEntries([["toString", "exit"]])} active={null} />,
    );
    const drawn = [...container.querySelectorAll("[data-node-id]")].map((node) => [
      node.getAttribute("data-phase"),
      node.querySelector("title")?.textContent,
    ]);
    expect(drawn).toEqual([
      ["pending", "constructor · message · en attente"],
      ["pending", "__proto__ · message · en attente"],
      ["exit", "toString · message · exit"],
      ["pending", "hasOwnProperty · message · en attente"],
    ]);
  });

  it("starts a simulated form's fields empty and hands back what was typed", () => {
    const onSubmit = vi.fn();
    const fields = ["constructor", "valueof"].map((key) => ({ key, label: key, required: false, paragraph: false }));
    const node = { id: "ask", kind: "form", position: { x: 0, y: 0 }, data: { ...newBlockData("form"), fields } };
    render(<PreviewForm node={node as never} onSubmit={onSubmit} />);
    fireEvent.click(screen.getByRole("button", { name: "Ouvrir le formulaire" }));
    expect(screen.getByLabelText("constructor")).toHaveProperty("value", "");
    fireEvent.change(screen.getByLabelText("valueof"), { target: { value: "Ada" } });
    fireEvent.submit(screen.getByLabelText("valueof").closest("form")!);
    expect(onSubmit).toHaveBeenCalledWith({ constructor: "", valueof: "Ada" });
  });
});
