import { useEffect, useState } from "react";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { Database, RefreshCw, Save, Unplug } from "lucide-react";
import { DATA_KEY_MAX_LENGTH, VALUE_MAX_LENGTH, type DatabaseStatus, type DatabaseValuePage } from "@vorlane/model";
import { useApi } from "../../api/ApiContext";
import { isDesktop } from "../../api/bridge";
import { queryKeys } from "../../api/queries";
import { DropdownSelect } from "../../components/DropdownSelect";
import { useConfirm } from "../../components/ConfirmDialog";
import { PageHeading } from "../../components/Presentational";
import { GuildSelect } from "../../components/ResourceSelects";
import { useGuildSelection } from "../../components/useGuildSelection";
import { translate } from "../../i18n/language";
import { EmptyState } from "../../shell/EmptyState";
import { PAGE_LEAVE_QUESTION, useUnsavedWorkGuard } from "../../shell/leaveGuard";
import type { PageProps } from "../../shell/PageProps";
import { useBusyAction } from "../useBusyAction";
import { useValueForm } from "./useValueForm";
import {
  hasNextPage,
  lastPage,
  NOT_LOADABLE,
  ownerOf,
  SHOWN_NOTES,
  type OwnerScope,
  type ValueOperation,
} from "./values";

type ConnectAnswer = { connected?: boolean; error?: string };

/** The selected bot's local SQLite file for one server: connection, values, and their edit form. */
export function DatabasePage({ s, connected, notify }: PageProps) {
  const api = useApi();
  const queryClient = useQueryClient();
  const questions = useConfirm();
  const { confirm, dialog } = questions;
  // Applying the edit form saves it; the connection's actions and a refresh act on their own.
  const { busy: applying, run: save, settled } = useBusyAction(notify, "Opération locale impossible.");
  const { busy: acting, run } = useBusyAction(notify, "Opération locale impossible.");
  const busy = applying || acting;
  const [guildId, selectGuild] = useGuildSelection(s, connected);
  const [filePath, setFilePath] = useState("");
  const [search, setSearch] = useState("");
  const [page, setPage] = useState(1);
  const { form, edit, load, applied } = useValueForm();
  const { scope, memberId, key, value, operation } = form;
  useUnsavedWorkGuard({ dirty: form.edited, busy: applying, settled, questions, question: PAGE_LEAVE_QUESTION });

  const status = useQuery({
    queryKey: queryKeys.database(guildId),
    queryFn: () => api.request<DatabaseStatus>({ action: "databaseStatus", guildId }),
    enabled: connected && guildId !== "",
  });
  const values = useQuery({
    queryKey: queryKeys.databaseValues(guildId, search, page),
    queryFn: () => api.request<DatabaseValuePage>({ action: "listDatabaseValues", guildId, search, page }),
    enabled: connected && guildId !== "" && status.data?.connected === true,
  });

  // A list that shrank under the page shown (its last value deleted) comes back to its new last page.
  const total = values.data?.total;
  useEffect(() => {
    if (total !== undefined && page > lastPage(total)) setPage(lastPage(total));
  }, [total, page]);

  const connectedPath = status.data?.path;
  useEffect(() => {
    if (connectedPath) setFilePath(connectedPath);
  }, [connectedPath]);

  const refresh = async () => {
    await queryClient.invalidateQueries({ queryKey: ["database"] });
    await queryClient.invalidateQueries({ queryKey: ["databaseValues"] });
  };

  const connect = (mode: "managed" | "file") =>
    run(async () => {
      const payload = mode === "file" ? { mode, path: filePath.trim() } : { mode };
      let answer: ConnectAnswer | undefined;
      try {
        answer = await api.request<ConnectAnswer>({ action: "connectDatabase", guildId, ...payload });
      } finally {
        await refresh();
      }
      if (answer?.connected !== true) throw new Error(answer?.error || "La connexion n’a pas pu être vérifiée.");
      notify("Connexion SQLite locale vérifiée et enregistrée.");
    });

  const disconnect = () =>
    run(async () => {
      await api.request({ action: "disconnectDatabase", guildId });
      await refresh();
      notify("Connexion retirée. Le fichier et ses données sont conservés.");
    });

  const apply = () =>
    save(async () => {
      const owner = ownerOf(scope, memberId);
      if (operation === "delete") {
        const confirmed = await confirm({
          title: "Supprimer cette valeur ?",
          description: `La clé ${key} de ce propriétaire sera supprimée de la base connectée.`,
          confirmLabel: "Supprimer la valeur",
          danger: true,
        });
        if (!confirmed) return;
      }
      const answer = await api.request<string>({
        action: "writeDatabaseValue",
        guildId,
        owner,
        key: key.trim(),
        operation,
        value,
      });
      applied(form, operation === "delete" ? null : String(answer ?? ""));
      await refresh();
      notify("Donnée locale enregistrée.");
    });

  const chooseGuild = (id: string) => {
    selectGuild(id);
    setPage(1);
  };

  return (
    <div className="database-page">
      <PageHeading
        overline={translate("DONNÉES LOCALES")}
        title={translate("Base de données")}
        description="Une connexion SQLite sur ce PC, propre au bot sélectionné. Aucun serveur supplémentaire requis."
      >
        <Database size={28} />
      </PageHeading>
      <section className="panel server-picker">
        <label className="field">
          Serveur des données
          <GuildSelect
            label="Serveur des données"
            placeholder="Choisir un serveur"
            guilds={s?.guilds}
            value={guildId}
            disabled={!connected || busy}
            onChange={chooseGuild}
          />
        </label>
        <button
          type="button"
          className="secondary"
          disabled={!connected || !guildId || busy}
          onClick={() => void run(refresh)}
        >
          <RefreshCw size={15} />
          Actualiser
        </button>
      </section>
      {!connected ? (
        <EmptyState
          icon={<Database size={32} />}
          title="Connectez le bot pour gérer sa base locale"
          text="La connexion est associée à l’identité réelle du bot."
        />
      ) : !guildId ? (
        <section className="panel padded">
          <h2>Choisissez le serveur des données</h2>
        </section>
      ) : (
        <>
          <section className="panel padded database-connection">
            <div className="section-heading">
              <h2>Connexion SQLite</h2>
              <span className={status.data?.connected ? "status-badge success" : "status-badge"}>
                {status.data?.connected ? "Connexion vérifiée" : "Non connectée"}
              </span>
            </div>
            {status.isPending && <p role="status">Vérification de la connexion…</p>}
            {status.isError && <p role="alert">{status.error.message}</p>}
            {status.data?.error && (
              <p role="alert" className="info-box">
                {status.data.error}
              </p>
            )}
            {connectedPath && (
              <p className="database-path">
                <strong>Fichier connecté</strong>
                <code>{connectedPath}</code>
              </p>
            )}
            <div className="button-row">
              <button
                type="button"
                className="primary"
                disabled={busy || !isDesktop}
                onClick={() => void connect("managed")}
              >
                Utiliser une base dédiée à ce bot
              </button>
              <button
                type="button"
                className="secondary"
                disabled={busy || !connectedPath}
                onClick={() => void disconnect()}
              >
                <Unplug size={15} />
                Déconnecter
              </button>
            </div>
            <p className="fine-print">
              Le bouton crée ou réutilise un fichier dans le dossier de données de Vorlane. Les connexions sont
              conservées après redémarrage.
            </p>
            <label className="field">
              Fichier SQLite existant
              <input
                type="text"
                aria-label="Chemin du fichier SQLite"
                placeholder="C:\Données\mon-bot.sqlite"
                value={filePath}
                onChange={(event) => setFilePath(event.target.value)}
              />
            </label>
            <button
              type="button"
              className="secondary"
              disabled={busy || filePath.trim() === "" || !isDesktop}
              onClick={() => void connect("file")}
            >
              Connecter ce fichier
            </button>
            <p className="fine-print">
              La connexion prépare la table <code>vorlane_values</code> pour les blocs Base locale. Elle est partagée
              par les serveurs du bot, avec des données isolées par bot, serveur et propriétaire. Les anciens blocs
              Données / économie gardent leur stockage historique.
            </p>
          </section>
          {status.data?.connected && (
            <section className="panel padded">
              <div className="section-heading">
                <h2>Valeurs du serveur</h2>
                <span className="muted">{values.data?.total ?? status.data.guildRows} valeur(s)</span>
              </div>
              <label className="field">
                Rechercher une clé
                <input
                  type="search"
                  aria-label="Rechercher une clé"
                  maxLength={DATA_KEY_MAX_LENGTH}
                  value={search}
                  onChange={(event) => {
                    setSearch(event.target.value);
                    setPage(1);
                  }}
                />
              </label>
              {values.isError && <p role="alert">{values.error.message}</p>}
              <div className="database-table-scroll">
                <table className="database-table">
                  <thead>
                    <tr>
                      <th>Propriétaire</th>
                      <th>Clé</th>
                      <th>Valeur</th>
                      <th>Modification</th>
                    </tr>
                  </thead>
                  <tbody>
                    {(values.data?.entries ?? []).map((entry) => (
                      <tr key={`${entry.owner}\u0000${entry.key}`}>
                        <td>{entry.owner === "server" ? "Serveur" : entry.owner}</td>
                        <td>{entry.key}</td>
                        <td>
                          <pre>{entry.value}</pre>
                          {entry.shown && <span className="muted">{SHOWN_NOTES[entry.shown]}</span>}
                        </td>
                        <td>
                          <button
                            type="button"
                            className="text-button"
                            onClick={() => {
                              // What is shown is not what the file holds: writing it back would change it.
                              if (entry.shown) return notify(NOT_LOADABLE);
                              load(entry);
                            }}
                          >
                            Charger
                          </button>
                        </td>
                      </tr>
                    ))}
                  </tbody>
                </table>
              </div>
              {!values.isLoading && (values.data?.entries.length ?? 0) === 0 && (
                <p>
                  Aucune valeur pour cette recherche. Les commandes peuvent enregistrer des données avec le bloc Base
                  locale.
                </p>
              )}
              <div className="button-row">
                <button
                  type="button"
                  className="secondary"
                  disabled={page === 1 || busy}
                  onClick={() => setPage(page - 1)}
                >
                  Précédent
                </button>
                <span>Page {page}</span>
                <button
                  type="button"
                  className="secondary"
                  disabled={!hasNextPage(page, values.data?.total) || busy}
                  onClick={() => setPage(page + 1)}
                >
                  Suivant
                </button>
              </div>
              <h3 className="spaced">Modifier une valeur</h3>
              <div className="database-fields">
                <label className="field">
                  Propriétaire
                  <DropdownSelect
                    aria-label="Portée de la donnée"
                    value={scope}
                    onChange={(event) => edit({ scope: event.target.value as OwnerScope })}
                  >
                    <option value="server">Serveur partagé</option>
                    <option value="member">Membre</option>
                  </DropdownSelect>
                </label>
                {scope === "member" && (
                  <label className="field">
                    Identifiant du membre
                    <input
                      type="text"
                      inputMode="numeric"
                      aria-label="Identifiant du membre"
                      value={memberId}
                      onChange={(event) => edit({ memberId: event.target.value })}
                    />
                  </label>
                )}
                <label className="field">
                  Clé
                  <input
                    type="text"
                    aria-label="Clé de la donnée"
                    maxLength={DATA_KEY_MAX_LENGTH}
                    value={key}
                    onChange={(event) => edit({ key: event.target.value })}
                  />
                </label>
                <label className="field">
                  Opération
                  <DropdownSelect
                    aria-label="Opération sur la donnée"
                    value={operation}
                    onChange={(event) => edit({ operation: event.target.value as ValueOperation })}
                  >
                    <option value="set">Définir</option>
                    <option value="add">Ajouter un entier</option>
                    <option value="subtract">Soustraire un entier</option>
                    <option value="delete">Supprimer</option>
                  </DropdownSelect>
                </label>
              </div>
              <label className="field">
                Valeur
                <textarea
                  rows={3}
                  aria-label="Valeur de la donnée"
                  maxLength={VALUE_MAX_LENGTH}
                  disabled={operation === "delete"}
                  value={value}
                  onChange={(event) => edit({ value: event.target.value })}
                />
              </label>
              <button type="button" className="primary" disabled={busy || !isDesktop} onClick={() => void apply()}>
                <Save size={15} />
                Appliquer à la base
              </button>
            </section>
          )}
        </>
      )}
      {dialog}
    </div>
  );
}
