import { useCallback, useState } from "react";
import { useQueryClient } from "@tanstack/react-query";
import { ArrowRight, Code, Plus, Power, Terminal } from "lucide-react";
import type { WorkflowRecord } from "@vorlane/model";
import { useApi } from "../api/ApiContext";
import { isDesktop } from "../api/bridge";
import { useWorkflows } from "../api/engineQueries";
import { queryKeys } from "../api/queries";
import { GuildSelect } from "../components/ResourceSelects";
import { IconBox, PageHeading } from "../components/Presentational";
import { useGuildSelection } from "../components/useGuildSelection";
import { failureText } from "../editor/failureText";
import { translate } from "../i18n/language";
import { EmptyState } from "../shell/EmptyState";
import type { PageProps } from "../shell/PageProps";
import { useBusyAction } from "./useBusyAction";
import { useEditorModule } from "./useEditorModule";

/**
 * The command open in the editor: a saved one (`record`), or a new one (none). `guildId` pins the server a
 * saved command belongs to, from its opening or from its first save; a command never saved has none and
 * follows the page's selection.
 */
type Opened = { record?: WorkflowRecord; guildId?: string } | null;

function badgeOf(record: WorkflowRecord): { text: string; success: boolean } {
  if (!record.enabled) return { text: "Désactivée", success: false };
  if (record.published) return { text: "Version publiée", success: true };
  return { text: "Brouillon", success: false };
}

function WorkflowRow(props: { record: WorkflowRecord; toggling: boolean; onOpen: () => void; onToggle: () => void }) {
  const { record } = props;
  const badge = badgeOf(record);
  const name = record.draft.name;
  return (
    <article className="panel workflow-row">
      <IconBox>
        <Terminal size={19} />
      </IconBox>
      <div>
        <h3>/{name}</h3>
        <p>{record.draft.description}</p>
        <small>
          {translate("Brouillon v")}
          {record.revision}
          {" · "}
          {record.publishedRevision ? `publié v${record.publishedRevision}` : "jamais publié"}
          {" · "}
          {record.draft.nodes.length} {translate("blocs")}
        </small>
      </div>
      <span className={badge.success ? "status-badge success" : "status-badge"}>
        <span className="dot" />
        {badge.text}
      </span>
      <button type="button" className="secondary" onClick={props.onOpen}>
        {translate("Ouvrir l’éditeur")}
      </button>
      <button
        type="button"
        className="icon-button"
        aria-label={`${record.enabled ? "Désactiver" : "Réactiver"} ${name}`}
        title={`${record.enabled ? "Désactiver" : "Réactiver"} ${name}`}
        disabled={props.toggling}
        onClick={props.onToggle}
      >
        <Power size={16} />
      </button>
    </article>
  );
}

/** The custom slash commands of the chosen server, the /ping command, and the workflow editor. */
export function CommandsPage({ s, connected, busy, run, notify }: PageProps) {
  const api = useApi();
  const queryClient = useQueryClient();
  const [guildId, selectGuild] = useGuildSelection(s, connected);
  const [opened, setOpened] = useState<Opened>(null);
  const { busy: toggling, run: runToggle } = useBusyAction(notify, "Opération impossible.");
  const guilds = s?.guilds ?? [];

  const workflows = useWorkflows(guildId, connected);
  const editorFailed = useCallback(
    (failure: unknown) => {
      setOpened(null);
      notify(failureText(failure, "Opération impossible."));
    },
    [notify],
  );
  const WorkflowEditor = useEditorModule(opened !== null, editorFailed);

  if (opened !== null) {
    if (!WorkflowEditor) {
      return <div className="panel padded">{translate("Chargement de l’éditeur de commandes…")}</div>;
    }
    return (
      <WorkflowEditor
        key={opened.record?.id ?? "new"}
        guildId={opened.guildId ?? guildId}
        connected={connected}
        initial={opened.record}
        onClose={() => setOpened(null)}
        notify={notify}
        guilds={guilds}
        onGuildChange={selectGuild}
        onSavedTo={(savedTo) => setOpened((open) => open && { ...open, guildId: savedTo })}
      />
    );
  }

  /** Switches a command off or on in the engine; its row keeps its state until the list is refreshed. */
  const toggle = (record: WorkflowRecord) =>
    runToggle(async () => {
      await api.request({ action: "setWorkflowEnabled", guildId, id: record.id, enabled: !record.enabled });
      await queryClient.invalidateQueries({ queryKey: queryKeys.workflows(guildId) });
      notify(
        record.enabled
          ? "Commande désactivée dans le moteur. Configuration conservée."
          : "Commande réactivée. Republiez-la sur Discord.",
      );
    });

  const cannotCreate = connected && guildId === "";
  const openNew = () => setOpened({});
  // The commands the body lists, which the count beside the heading counts: none while disconnected,
  // without a server, while loading or after a failed refresh, whatever an earlier answer held.
  const listed = connected && guildId !== "" && workflows.isSuccess ? workflows.data : [];

  const body = () => {
    if (!connected) {
      return (
        <EmptyState
          icon={<Code size={22} />}
          title={translate("Connectez votre bot pour publier")}
          text={translate(
            "Vous pouvez découvrir l’éditeur avec « Créer une commande ». Aucune commande ne sera enregistrée ou publiée sans connexion réelle.",
          )}
        />
      );
    }
    if (guildId === "") {
      return (
        <EmptyState
          icon={<Code size={22} />}
          title={translate("Choisissez le serveur de vos commandes")}
          text={translate("Les commandes sont organisées par serveur")}
        />
      );
    }
    if (workflows.isPending) return <div className="panel padded">{translate("Chargement des workflows…")}</div>;
    if (workflows.isError)
      return (
        <div className="info-box" role="alert">
          {workflows.error.message}
        </div>
      );
    if (listed.length > 0) {
      return (
        <div className="workflow-list">
          {listed.map((record) => (
            <WorkflowRow
              key={record.id}
              record={record}
              toggling={toggling}
              onOpen={() => setOpened({ record, guildId })}
              onToggle={() => void toggle(record)}
            />
          ))}
        </div>
      );
    }
    return (
      <div className="panel empty-state">
        <div className="empty-icon">
          <Code size={22} />
        </div>
        <h2>{translate("Votre première commande vous attend")}</h2>
        <p>{translate("Commencez avec un déclencheur et un message. Ajoutez ensuite embeds, conditions et rôles.")}</p>
        <button type="button" className="primary" onClick={openNew}>
          <Plus size={16} />
          {translate("Créer une commande")}
        </button>
      </div>
    );
  };

  return (
    <>
      <PageHeading
        overline={translate("CRÉATION SANS CODE")}
        title={translate("Commandes")}
        description={translate(
          "Construisez un workflow, enregistrez son brouillon, puis publiez la version choisie sur Discord.",
        )}
      >
        <button type="button" className="primary" disabled={cannotCreate} onClick={openNew}>
          <Plus size={16} />
          {translate("Créer une commande")}
        </button>
      </PageHeading>
      <div className="panel module-toolbar">
        <div className="field">
          <span>{translate("Serveur de publication")}</span>
          <GuildSelect
            label={translate("Serveur de publication")}
            placeholder={translate("Sélectionnez un serveur connecté")}
            guilds={guilds}
            value={guildId}
            disabled={!connected}
            onChange={selectGuild}
          />
        </div>
      </div>
      <div className="panel command-starter">
        <IconBox>
          <Code size={22} />
        </IconBox>
        <div>
          <h2>{translate("Votre première commande : /bonjour")}</h2>
          <p>
            {translate(
              "Ouvrez le modèle, écrivez votre réponse, puis cliquez sur « Enregistrer et publier ». La commande n’apparaît dans Discord qu’après publication.",
            )}
          </p>
        </div>
        <button type="button" className="primary" disabled={cannotCreate} onClick={openNew}>
          {translate("Ouvrir le modèle /bonjour")}
        </button>
      </div>
      <div className="panel padded">
        <div className="command-header">
          <IconBox>
            <Terminal size={19} />
          </IconBox>
          <div>
            <h3>/ping</h3>
            <p className="muted">{translate("Commande système · vérifie la connexion et la latence Gateway")}</p>
          </div>
        </div>
        <div className="button-row spaced">
          <button
            type="button"
            className="secondary"
            disabled={!isDesktop || !connected || busy || guildId === ""}
            onClick={() => void run("publishPing", guildId).catch(() => {})}
          >
            {translate("Publier /ping sur Discord")}
            <ArrowRight size={15} />
          </button>
        </div>
      </div>
      <div className="section-heading">
        <h2>{translate("Commandes personnalisées")}</h2>
        <span className="muted">
          {listed.length} {translate("sur ce serveur")}
        </span>
      </div>
      {body()}
    </>
  );
}
