import { describe, expect, it, vi } from "vitest";
import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { QueryClientProvider } from "@tanstack/react-query";
import { starterWorkflow, type CompositionRecord, type WorkflowRecord } from "@vorlane/model";
import { ApiContext } from "../../src/api/ApiContext";
import { defaultApi, type Api } from "../../src/api/client";
import { createQueryClient } from "../../src/api/queries";
import type { EngineRequest } from "../../src/api/types";
import { CompositionLibrary, type CompositionLibraryProps } from "../../src/editor/history/CompositionLibrary";
import { HistoryDialog } from "../../src/editor/history/HistoryDialog";
import { useBusyAction } from "../../src/pages/useBusyAction";

const GUILD = "300000000000000001";
const COMMAND = "7d1f7b4e-2c7a-4c55-9a0e-5b8f3f1e2d10";

/** An engine stand-in holding a command's versions and the server's models; it records every request. */
function engine(options: { versions?: number; refusals?: Record<string, string> } = {}) {
  const requests: EngineRequest[] = [];
  const models: CompositionRecord[] = [];
  const versions = Array.from({ length: options.versions ?? 3 }, (_, index) => ({
    revision: (options.versions ?? 3) - index,
    name: "bonjour",
    blocks: 2,
    savedAt: "2026-12-14T10:00:00.000Z",
    published: index === 1,
    origin: index === 0 ? "restored" : "save",
  }));
  const answer = (payload: EngineRequest): unknown => {
    switch (payload.action) {
      case "listCompositions":
        return models;
      case "saveComposition": {
        const existing = models.find((model) => model.id === payload.id);
        const record = {
          id: existing?.id ?? `00000000-0000-4000-8000-00000000000${models.length}`,
          name: String(payload.name),
          revision: (existing?.revision ?? 0) + 1,
          document: payload.document as CompositionRecord["document"],
          updatedAt: "2026-12-14T10:00:00.000Z",
        };
        if (existing) Object.assign(existing, record);
        else models.push(record);
        return record;
      }
      case "listWorkflowVersions": {
        const page = Number(payload.page);
        return { versions: versions.slice((page - 1) * 20, page * 20), total: versions.length };
      }
      case "getWorkflowVersion":
        return starterWorkflow();
      case "restoreWorkflowVersion":
        return { id: COMMAND, revision: 4, enabled: true, draft: starterWorkflow() } satisfies WorkflowRecord;
      default:
        throw new Error("Action inconnue.");
    }
  };
  const api: Api = {
    ...defaultApi,
    request: async <T,>(payload: EngineRequest) => {
      requests.push(JSON.parse(JSON.stringify(payload)));
      const refusal = options.refusals?.[payload.action];
      if (refusal) throw new Error(refusal);
      // The program answers with JSON: the page never holds the objects that the stand-in keeps changing.
      return JSON.parse(JSON.stringify(answer(payload))) as T;
    },
  };
  return { api, requests, models, sent: (action: string) => requests.filter((request) => request.action === action) };
}

function mount(api: Api, element: React.ReactElement) {
  return render(
    <ApiContext.Provider value={api}>
      <QueryClientProvider client={createQueryClient()}>{element}</QueryClientProvider>
    </ApiContext.Provider>,
  );
}

const button = (name: string) => screen.getByRole("button", { name }) as HTMLButtonElement;

/** The library as the editor shows it: its saves run as the editor's exchanges. */
function EditorLibrary(props: Omit<CompositionLibraryProps, "busy" | "exchange">) {
  const { busy, run } = useBusyAction(props.notify, "Opération impossible.");
  return <CompositionLibrary {...props} busy={busy} exchange={run} />;
}

describe("CompositionLibrary", () => {
  function open(stand: ReturnType<typeof engine>, document: unknown = starterWorkflow()) {
    const handlers = { onInsert: vi.fn(), onClose: vi.fn(), notify: vi.fn() };
    mount(stand.api, <EditorLibrary guildId={GUILD} capture={() => document} {...handlers} />);
    return handlers;
  }

  it("stores new models without an id, updates one after confirmation, and inserts one", async () => {
    const stand = engine();
    const { onInsert, onClose, notify } = open(stand);
    expect(document.activeElement).toBe(screen.getByRole("dialog", { name: "Bibliothèque de blocs réutilisables" }));
    await screen.findByText("Aucun modèle enregistré pour ce bot et ce serveur.");

    fireEvent.change(screen.getByRole("textbox", { name: "Nom du modèle réutilisable" }), {
      target: { value: "Accueil" },
    });
    fireEvent.click(button("Enregistrer ce workflow comme modèle"));
    await screen.findByText("Accueil · v1");
    expect(notify).toHaveBeenLastCalledWith("Modèle réutilisable enregistré. Aucun changement publié.");
    expect(stand.sent("saveComposition")).toEqual([
      { action: "saveComposition", guildId: GUILD, name: "Accueil", document: starterWorkflow() },
    ]);

    fireEvent.click(button("Mettre à jour"));
    await screen.findByRole("alertdialog");
    expect(screen.getByText("Mettre à jour ce modèle ?")).toBeTruthy();
    fireEvent.click(button("Annuler"));
    await waitFor(() => expect(screen.queryByRole("alertdialog")).toBeNull());
    expect(stand.sent("saveComposition")).toHaveLength(1);

    fireEvent.click(button("Mettre à jour"));
    fireEvent.click(within(await screen.findByRole("alertdialog")).getByRole("button", { name: "Mettre à jour" }));
    await screen.findByText("Accueil · v2");
    expect(stand.sent("saveComposition")[1]).toMatchObject({ id: stand.models[0]!.id, name: "Accueil" });

    fireEvent.click(button("Insérer Accueil"));
    expect(onInsert).toHaveBeenCalledWith(expect.objectContaining({ name: "Accueil", revision: 2 }));
    expect(onClose).toHaveBeenCalled();
  });

  it("sends nothing for a document that fails validation, and notifies why", async () => {
    const stand = engine();
    const { notify } = open(stand, { ...starterWorkflow(), name: "Bonjour" });
    fireEvent.click(button("Enregistrer ce workflow comme modèle"));
    await waitFor(() =>
      expect(notify).toHaveBeenCalledWith(
        "Nom slash : minuscules, chiffres, tiret ou underscore ; 32 caractères maximum.",
      ),
    );
    expect(stand.sent("saveComposition")).toEqual([]);
    await waitFor(() => expect(button("Enregistrer ce workflow comme modèle").disabled).toBe(false));
  });

  it("reports a refused save and a failed listing", async () => {
    const stand = engine({
      refusals: {
        saveComposition: "Nom de modèle déjà utilisé.",
        listCompositions: "Démarrez le bot avant de configurer ses serveurs.",
      },
    });
    const { notify } = open(stand);
    expect((await screen.findByRole("alert")).textContent).toBe("Démarrez le bot avant de configurer ses serveurs.");
    fireEvent.click(button("Enregistrer ce workflow comme modèle"));
    await waitFor(() => expect(notify).toHaveBeenCalledWith("Nom de modèle déjà utilisé."));
  });
});

describe("HistoryDialog", () => {
  const record: WorkflowRecord = { id: COMMAND, revision: 3, enabled: true, draft: starterWorkflow() };

  function open(stand: ReturnType<typeof engine>, dirty = false) {
    const handlers = {
      onClose: vi.fn(),
      onRestored: vi.fn(),
      onPreview: vi.fn(),
      notify: vi.fn(),
      exchange: (work: () => Promise<void>) => work(),
    };
    mount(stand.api, <HistoryDialog record={record} guildId={GUILD} dirty={dirty} {...handlers} />);
    return handlers;
  }

  it.each([
    [20, 1, true, "Page 1 · 20 version(s)"],
    [21, 2, false, "Page 1 · 21 version(s)"],
  ])("with %i versions shows %i page(s)", async (count, pages, lastDisabled, firstLabel) => {
    open(engine({ versions: count }));
    await screen.findByText(firstLabel);
    expect(screen.getAllByRole("article")).toHaveLength(20);
    expect(button("Précédent").disabled).toBe(true);
    expect(button("Suivant").disabled).toBe(lastDisabled);
    if (pages === 2) {
      fireEvent.click(button("Suivant"));
      await screen.findByText("Version 1 · /bonjour");
      expect(screen.getByText("Page 2 · 21 version(s)")).toBeTruthy();
      expect(screen.getAllByRole("article")).toHaveLength(1);
      expect(button("Suivant").disabled).toBe(true);
      expect(button("Précédent").disabled).toBe(false);
    }
  });

  it("lists each version with its note", async () => {
    open(engine());
    await screen.findByText("Version 3 · /bonjour");
    expect(screen.getAllByRole("article").map((entry) => entry.querySelector("small")!.textContent)).toEqual([
      "Restauration",
      "Version actuellement publiée",
      "Sauvegarde",
    ]);
  });

  it.each([
    [true, "Les modifications non enregistrées seront remplacées."],
    [false, "La version choisie devient un nouveau brouillon. L’historique"],
  ])("restores with the open revision as the expected one (dirty %s)", async (dirty, warning) => {
    const stand = engine();
    const { onRestored, notify } = open(stand, dirty);
    fireEvent.click(await screen.findByRole("button", { name: "Restaurer v1" }));
    const confirmation = await screen.findByRole("alertdialog");
    expect(confirmation.textContent).toContain(warning);
    fireEvent.click(within(confirmation).getByRole("button", { name: "Restaurer en brouillon" }));
    await waitFor(() => expect(onRestored).toHaveBeenCalledWith(expect.objectContaining({ revision: 4 })));
    expect(stand.sent("restoreWorkflowVersion")).toEqual([
      { action: "restoreWorkflowVersion", guildId: GUILD, id: COMMAND, revision: 1, expectedRevision: 3 },
    ]);
    expect(notify).toHaveBeenCalledWith(
      "Version restaurée en brouillon. Republiez explicitement pour changer la commande Discord.",
    );
  });

  it("shows a refused restoration in the dialog and leaves the editor alone", async () => {
    const stand = engine({ refusals: { restoreWorkflowVersion: "La commande a changé depuis son ouverture." } });
    const { onRestored, notify } = open(stand);
    fireEvent.click(await screen.findByRole("button", { name: "Restaurer v2" }));
    fireEvent.click(
      within(await screen.findByRole("alertdialog")).getByRole("button", { name: "Restaurer en brouillon" }),
    );
    expect((await screen.findByRole("alert")).textContent).toBe("La commande a changé depuis son ouverture.");
    expect(onRestored).not.toHaveBeenCalled();
    expect(notify).not.toHaveBeenCalled();
  });

  it("hands a version's document to the preview", async () => {
    const stand = engine();
    const { onPreview } = open(stand);
    fireEvent.click(await screen.findByRole("button", { name: "Visualiser v2" }));
    await waitFor(() => expect(onPreview).toHaveBeenCalledWith(starterWorkflow()));
    expect(stand.sent("getWorkflowVersion")).toEqual([
      { action: "getWorkflowVersion", guildId: GUILD, id: COMMAND, revision: 2 },
    ]);
  });

  it("takes the focus, cycles Tab through its buttons, and closes on Escape unless a confirmation is open", async () => {
    const opener = document.createElement("button");
    document.body.append(opener);
    opener.focus();
    const stand = engine({ versions: 1 });
    const { onClose } = open(stand);
    const dialog = screen.getByRole("dialog");
    expect(document.activeElement).toBe(dialog);
    await screen.findByText("Version 1 · /bonjour");
    fireEvent.keyDown(document, { key: "Tab", shiftKey: true });
    expect(document.activeElement).toBe(button("Restaurer v1"));
    fireEvent.keyDown(document, { key: "Tab" });
    expect(document.activeElement).toBe(button("Fermer l’historique"));

    fireEvent.click(button("Restaurer v1"));
    await screen.findByRole("alertdialog");
    fireEvent.keyDown(document, { key: "Escape" });
    await waitFor(() => expect(screen.queryByRole("alertdialog")).toBeNull());
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.keyDown(document, { key: "Escape" });
    expect(onClose).toHaveBeenCalledTimes(1);
    opener.remove();
  });
});
