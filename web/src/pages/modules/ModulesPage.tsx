import { useEffect, useState, type ChangeEvent } from "react";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { ArrowRight, Download, Handshake, LogOut, Save, Shield, Users, WandSparkles } from "lucide-react";
import { checkModulesConfig, defaultModulesConfig, rolesToAdd, type ModulesConfig } from "@vorlane/model";
import { useApi } from "../../api/ApiContext";
import { isDesktop } from "../../api/bridge";
import { useGuildData } from "../../api/engineQueries";
import { queryKeys } from "../../api/queries";
import { useConfirm } from "../../components/ConfirmDialog";
import { PageHeading } from "../../components/Presentational";
import { GuildSelect } from "../../components/ResourceSelects";
import { translate } from "../../i18n/language";
import { EmptyState } from "../../shell/EmptyState";
import { PAGE_LEAVE_QUESTION, useUnsavedWorkGuard } from "../../shell/leaveGuard";
import type { PageProps } from "../../shell/PageProps";
import { useBusyAction } from "../useBusyAction";
import { readBackupFile, withRolesToAdd } from "./documentEdits";
import { ChannelField, ModulePanel, RoleChecklist } from "./fields";
import { MessagePanel } from "./MessagePanel";
import { RulesPanel } from "./RulesPanel";

type Publication = { action: "publishRules" | "publishModeration"; done: string };

const RULES: Publication = { action: "publishRules", done: "Règlement publié sur Discord." };
const MODERATION: Publication = { action: "publishModeration", done: "Commande /vorlane-mod publiée sur Discord." };

/** One server's module settings: five panels, saving, publications, and the JSON export and import. */
export function ModulesPage({ s, connected, notify }: PageProps) {
  const api = useApi();
  const queryClient = useQueryClient();
  const questions = useConfirm();
  const { confirm, dialog } = questions;
  // Saves and imports store the page's settings; publications and the export act on what is stored.
  const { busy: saving, run, settled } = useBusyAction(notify, "Opération impossible.");
  const { busy: acting, run: act } = useBusyAction(notify, "Opération impossible.");
  const busy = saving || acting;
  const [guildId, setGuildId] = useState("");
  const [doc, setDoc] = useState<ModulesConfig>(defaultModulesConfig);
  const [dirty, setDirty] = useState(false);
  const [exportText, setExportText] = useState("");

  const guildData = useGuildData(guildId, connected);
  const modules = useQuery({
    queryKey: queryKeys.modules(guildId),
    queryFn: () => api.request<ModulesConfig>({ action: "loadModules", guildId }),
    enabled: connected && guildId !== "",
  });

  useEffect(() => {
    if (!modules.data) return;
    setDoc(modules.data);
    setDirty(false);
  }, [modules.data]);

  // Every way out of the page with unsaved settings asks, as a server change does.
  useUnsavedWorkGuard({ dirty, busy: saving, settled, questions, question: PAGE_LEAVE_QUESTION });

  // What the engine stores is what a later visit starts from, so that a save then never sends older settings.
  const keepStored = (stored: ModulesConfig) => queryClient.setQueryData(queryKeys.modules(guildId), stored);

  const edit = <K extends keyof ModulesConfig>(name: K, module: ModulesConfig[K]) => {
    setDoc((current) => ({ ...current, [name]: module }));
    setDirty(true);
  };

  const save = () =>
    run(async () => {
      const check = checkModulesConfig(doc);
      if (!check.success) throw new Error(check.problems[0]!.message);
      await api.request({ action: "saveModules", guildId, config: check.data });
      keepStored(check.data);
      setDirty(false);
      notify("Modules enregistrés dans SQLite et appliqués au serveur.");
    });

  const publish = ({ action, done }: Publication) =>
    act(async () => {
      if (dirty) throw new Error("Enregistrez vos modifications avant la publication.");
      await api.request({ action, guildId });
      notify(done);
    });

  const showExport = () =>
    act(async () => {
      const answer = await api.request({ action: "exportGuild", guildId });
      setExportText(JSON.stringify(answer, null, 2));
    });

  const copyExport = async () => {
    try {
      await navigator.clipboard.writeText(exportText);
      notify("JSON copié. Vous pouvez le conserver dans un fichier .json.");
    } catch {
      notify("Copie impossible. Sélectionnez le JSON et copiez-le manuellement.");
    }
  };

  const importFile = (event: ChangeEvent<HTMLInputElement>) => {
    const file = event.target.files?.[0];
    event.target.value = "";
    if (!file) return;
    void run(async () => {
      const backup = await readBackupFile(file);
      const confirmed = await confirm({
        title: "Restaurer cette sauvegarde ?",
        description:
          "Les réglages actuels de ce serveur seront remplacés après validation. Aucun message Discord ne sera publié automatiquement.",
        confirmLabel: "Restaurer",
        danger: true,
      });
      if (!confirmed) return;
      const restored = await api.request<ModulesConfig>({ action: "importGuild", guildId, backup });
      keepStored(restored);
      setDoc(restored);
      setDirty(false);
      notify("Sauvegarde restaurée et modules appliqués.");
    });
  };

  const changeGuild = async (id: string) => {
    if (id === guildId) return;
    if (dirty) {
      const confirmed = await confirm({
        title: "Changer de serveur ?",
        description: "Les changements non enregistrés seront perdus.",
        confirmLabel: "Changer de serveur",
        danger: true,
      });
      if (!confirmed) return;
    }
    setGuildId(id);
    setDirty(false);
    setExportText("");
    setDoc(defaultModulesConfig());
  };

  const saveCaption = busy ? "Opération en cours…" : dirty ? "Enregistrer les changements" : "Enregistrer";
  const canPublish = !dirty && !busy;

  const body = () => {
    if (!connected) {
      return (
        <EmptyState
          icon={<WandSparkles size={30} />}
          title={translate("Connectez votre bot pour configurer ses modules")}
          text={translate(
            "La liste des salons et des rôles sera chargée depuis Discord. Aucune configuration fictive n’est utilisée.",
          )}
        />
      );
    }
    if (!guildId) {
      return (
        <EmptyState
          icon={<Users size={30} />}
          title={translate("Choisissez un serveur")}
          text={translate("Chaque serveur possède une configuration indépendante.")}
        />
      );
    }
    if (modules.isPending || guildData.isPending) {
      return (
        <p className="panel padded loading" role="status">
          {translate("Chargement des salons, rôles et modules…")}
        </p>
      );
    }
    if (modules.isError || guildData.isError) {
      return (
        <p className="info-box" role="alert">
          {(modules.error ?? guildData.error)!.message}
        </p>
      );
    }
    const guild = guildData.data;
    return (
      <>
        {!guild.memberEvents && (
          <div className="info-box">
            <Shield size={16} />
            <span>
              {translate(
                "Bienvenue, départ et auto-rôle nécessitent l’intent Server Members. Activez-le dans le Developer Portal et dans Mon bot privé, puis redémarrez. Le règlement et la modération peuvent fonctionner sans cet intent.",
              )}
            </span>
          </div>
        )}
        <fieldset className="module-grid" disabled={busy}>
          <MessagePanel
            title="Bienvenue"
            icon={<Handshake size={18} />}
            description="Accueillez les nouveaux membres, sans notification de masse."
            guild={guild}
            module={doc.welcome}
            onChange={(module) => edit("welcome", module)}
          />
          <MessagePanel
            title="Départ"
            icon={<LogOut size={18} />}
            description="Prévenez la communauté lorsqu’un membre quitte le serveur."
            guild={guild}
            module={doc.departure}
            onChange={(module) => edit("departure", module)}
          />
          <ModulePanel
            title="Auto-rôle"
            icon={<Users size={18} />}
            enabled={doc.autorole.enabled}
            toggle={() => edit("autorole", { ...doc.autorole, enabled: !doc.autorole.enabled })}
          >
            <p className="muted">
              {translate(
                "Attribuez plusieurs rôles aux nouveaux membres. L’attribution attend la fin du filtrage d’adhésion Discord s’il est actif.",
              )}
            </p>
            <RoleChecklist
              guild={guild}
              label="Rôles automatiques"
              values={rolesToAdd(doc.autorole)}
              onChange={(ids) => edit("autorole", withRolesToAdd(doc.autorole, ids))}
            />
            <p className="info-box">
              {translate(
                "Les rôles administratifs et de modération sont refusés. Le rôle du bot doit se trouver au-dessus de tous les rôles sélectionnés.",
              )}
            </p>
          </ModulePanel>
          <ModulePanel
            title="Modération"
            icon={<Shield size={18} />}
            enabled={doc.moderation.enabled}
            toggle={() => edit("moderation", { ...doc.moderation, enabled: !doc.moderation.enabled })}
          >
            <p className="muted">
              {translate(
                "Commande /vorlane-mod : warn, warnings, unwarn, timeout, untimeout, kick, ban et purge. Permissions et hiérarchies contrôlées à chaque action.",
              )}
            </p>
            <ChannelField
              guild={guild}
              label="Salon des logs · facultatif"
              value={doc.moderation.logChannelId}
              onChange={(logChannelId) => edit("moderation", { ...doc.moderation, logChannelId })}
            />
            <button
              type="button"
              className="secondary"
              disabled={!doc.moderation.enabled || !canPublish}
              onClick={() => void publish(MODERATION)}
            >
              <ArrowRight size={15} />
              {translate("Publier /vorlane-mod")}
            </button>
            <p className="fine-print">
              {translate(
                "La publication ne sanctionne personne. La purge ignore les messages épinglés et ceux de plus de 14 jours. Les avertissements restent dans SQLite.",
              )}
            </p>
          </ModulePanel>
          <RulesPanel
            rules={doc.rules}
            guild={guild}
            canPublish={canPublish}
            onChange={(rules) => edit("rules", rules)}
            onPublish={() => void publish(RULES)}
          />
          <section className="panel padded">
            <div className="eyebrow">{translate("PERSISTANCE ET PORTABILITÉ")}</div>
            <h2>{translate("Sauvegarde des modules")}</h2>
            <p>
              {translate(
                "Les paramètres sont rechargés depuis SQLite à chaque démarrage. L’export JSON contient uniquement les réglages de ce bot et de ce serveur, sans token ni historique des sanctions.",
              )}
            </p>
            <div className="button-row">
              <button type="button" className="secondary" onClick={() => void showExport()}>
                <Download size={15} />
                {translate("Afficher l’export JSON")}
              </button>
              <label className="secondary file-button">
                {translate("Importer un fichier JSON")}
                <input type="file" accept="application/json,.json" onChange={importFile} />
              </label>
            </div>
            {exportText && (
              <>
                <label className="field">
                  {translate("Export JSON sans secrets")}
                  <textarea rows={10} readOnly value={exportText} />
                </label>
                <button type="button" className="secondary" onClick={() => void copyExport()}>
                  {translate("Copier le JSON")}
                </button>
              </>
            )}
          </section>
        </fieldset>
      </>
    );
  };

  return (
    <>
      <PageHeading
        overline={translate("VOTRE SERVEUR, VOS RÈGLES")}
        title={translate("Modules Discord")}
        description={translate(
          "Configuration persistante par serveur. Les changements s’appliquent après enregistrement.",
        )}
      >
        <span className="status-badge">{translate("Phase 3 · local")}</span>
      </PageHeading>
      <section className="panel module-toolbar">
        <label className="field">
          {translate("Serveur de configuration")}
          <GuildSelect
            label={translate("Serveur de configuration")}
            placeholder={translate("Sélectionnez votre serveur")}
            guilds={s?.guilds}
            value={guildId}
            disabled={!connected || busy}
            onChange={(id) => void changeGuild(id)}
          />
        </label>
        <button
          type="button"
          className="primary"
          disabled={!isDesktop || !connected || !modules.isSuccess || busy}
          onClick={() => void save()}
        >
          <Save size={15} />
          {saveCaption}
        </button>
      </section>
      {body()}
      {dialog}
    </>
  );
}
