import { useEffect, useState, type FormEvent } from "react";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { Bot, CheckCheck, ExternalLink, Link, Play, RefreshCw, ShieldCheck, Square } from "lucide-react";
import { useApi } from "../api/ApiContext";
import { isDesktop } from "../api/bridge";
import { isLastingFailure } from "../api/client";
import { queryKeys } from "../api/queries";
import type { SavedConfig } from "../api/types";
import { useConfirm } from "../components/ConfirmDialog";
import { DiscordPageButton } from "../components/DiscordPageButton";
import { translate } from "../i18n/language";
import { PAGE_LEAVE_QUESTION, useUnsavedWorkGuard } from "../shell/leaveGuard";
import type { PageProps } from "../shell/PageProps";
import { buildConfig, configError } from "./botConfig";
import { useBusyAction } from "./useBusyAction";

function stateText(status: string | undefined, connected: boolean): string {
  if (connected) return "Connecté";
  if (status === "stopped") return "Arrêté";
  if (status === "error") return "Erreur de connexion";
  return "Connexion indisponible ou en cours";
}

export function BotPage({ s, saved, connected, busy, run, open, notify }: PageProps) {
  const api = useApi();
  const queryClient = useQueryClient();
  const [applicationId, setApplicationId] = useState("");
  const [token, setToken] = useState("");
  const [memberEvents, setMemberEvents] = useState(false);
  const { busy: saving, run: runSave, settled } = useBusyAction(notify, "Enregistrement impossible.");
  const questions = useConfirm();
  const [formLoaded, setFormLoaded] = useState(false);
  // The shell loads the configuration; opening this page tries again a load that failed.
  const configLoad = useQuery({ queryKey: queryKeys.config, queryFn: () => api.config(), refetchOnMount: false });
  const savedConfig = saved?.config;
  const tokenSaved = saved?.tokenSaved === true;
  // Known to be unconfigured, or without a token: unknown (a failed load) offers the actions, the program decides.
  const unconfigured = saved !== undefined && !savedConfig;
  const noToken = saved !== undefined && !tokenSaved;

  useEffect(() => {
    setApplicationId(savedConfig?.applicationId ?? "");
    setMemberEvents(savedConfig?.memberEvents ?? false);
    if (savedConfig !== undefined) setFormLoaded(true);
  }, [savedConfig]);

  // A token typed, or a field changed, is unsaved until the vault and the settings hold it.
  const dirty =
    token.trim() !== "" ||
    applicationId.trim() !== (savedConfig?.applicationId ?? "") ||
    memberEvents !== (savedConfig?.memberEvents ?? false);
  useUnsavedWorkGuard({ dirty, busy: saving, settled, questions, question: PAGE_LEAVE_QUESTION });

  const submit = (event: FormEvent) => {
    event.preventDefault();
    void runSave(async () => {
      const config = buildConfig(applicationId, memberEvents, saved);
      const problem = configError(config);
      if (problem) {
        notify(problem);
        return;
      }
      const newToken = token.trim() || null;
      await api.save(config, newToken);
      setToken("");
      // The page holds what was stored even when reading it back fails, so that no later save reverts it.
      queryClient.setQueryData<SavedConfig>(queryKeys.config, { config, tokenSaved: tokenSaved || newToken !== null });
      void queryClient.invalidateQueries({ queryKey: queryKeys.config });
      notify("Configuration enregistrée. Le token reste dans le coffre Windows.");
    });
  };

  const restart = async () => {
    try {
      await run("stop");
      await run("start");
    } catch {
      // The shell's toast reports the failure.
    }
  };

  // Until the form holds the saved configuration, a save would replace the values it carries over. A row
  // that cannot be read (the program says its failure lasts) opens the form on its defaults, so that a
  // save can replace it; any other failure may pass (a busy database) and is offered again.
  const loadFailure = formLoaded || !configLoad.isError ? null : configLoad.error.message;
  const unreadable = loadFailure !== null && isLastingFailure(configLoad.error);
  const formLocked = connected || busy || saving || !(formLoaded || unreadable);

  return (
    <>
      <div className="page-heading">
        <div>
          <div className="eyebrow">{translate("CONNEXION DISCORD")}</div>
          <h1>{translate("Mon bot privé")}</h1>
          <p>{translate("Une identité à vous. Une connexion réelle. Un token protégé.")}</p>
        </div>
      </div>
      <div className="setup-layout">
        <section className="panel padded">
          <Bot size={24} className="section-icon" />
          <h2>{translate("Configurez votre bot")}</h2>
          <p>
            {translate(
              "Arrêtez le bot avant de remplacer sa configuration. Un token déjà enregistré peut être conservé.",
            )}
          </p>
          <form onSubmit={submit}>
            <fieldset className="settings-fieldset" disabled={formLocked}>
              <label className="field">
                {translate("Application ID")}
                <input
                  type="text"
                  required
                  placeholder={translate("Identifiant de l’application Discord")}
                  inputMode="numeric"
                  autoComplete="off"
                  value={applicationId}
                  onChange={(event) => setApplicationId(event.target.value)}
                />
              </label>
              <label className="field">
                {translate("Token du bot")}
                <small>
                  {tokenSaved ? "Déjà enregistré · laissez vide pour le conserver" : "Obligatoire pour la connexion"}
                </small>
                <input
                  type="password"
                  required={!tokenSaved}
                  maxLength={256}
                  placeholder={tokenSaved ? "•••••••• · Remplacer le token" : "Coller le token du bot"}
                  autoComplete="new-password"
                  value={token}
                  onChange={(event) => setToken(event.target.value)}
                />
              </label>
              <label className="checkbox-line">
                <input
                  type="checkbox"
                  checked={memberEvents}
                  onChange={(event) => setMemberEvents(event.target.checked)}
                />
                {translate("Activer les événements Server Members")}
              </label>
              <p className="fine-print">
                {translate(
                  "Nécessaire pour bienvenue, départ et auto-rôle. Activez aussi « Server Members Intent » dans Developer Portal → Bot → Privileged Gateway Intents. Une mauvaise configuration empêche la connexion ; /ping seul peut rester sans cet intent.",
                )}
              </p>
              <div className="info-box">
                <ShieldCheck size={16} />
                <span>
                  {translate(
                    "Seul un token de bot est accepté. Le token reste dans le coffre Windows, jamais dans SQLite ni les sauvegardes.",
                  )}
                </span>
              </div>
              <button type="submit" className="primary" disabled={!isDesktop || formLocked}>
                <ShieldCheck size={15} />
                {saving ? "Enregistrement…" : "Enregistrer en sécurité"}
              </button>
            </fieldset>
          </form>
          {loadFailure !== null && <p role="alert">{loadFailure}</p>}
          {loadFailure !== null && !unreadable && (
            <button
              type="button"
              className="secondary"
              disabled={configLoad.isFetching}
              onClick={() => void configLoad.refetch()}
            >
              <RefreshCw size={15} />
              {translate("Actualiser")}
            </button>
          )}
          <div className="divider" />
          <div className="button-row">
            <button
              type="button"
              className="primary"
              disabled={!isDesktop || noToken || connected || busy}
              onClick={() => run("start").catch(() => {})}
            >
              <Play size={15} />
              {translate("Tester et démarrer")}
            </button>
            <button
              type="button"
              className="secondary"
              disabled={!isDesktop || busy || !s || s.status === "stopped"}
              onClick={() => run("stop").catch(() => {})}
            >
              <Square size={15} />
              {translate("Arrêter")}
            </button>
            <button
              type="button"
              className="secondary"
              disabled={!isDesktop || !connected || busy}
              onClick={() => void restart()}
            >
              <RefreshCw size={15} />
              {translate("Redémarrer")}
            </button>
          </div>
          <p className="muted">
            {translate("État réel :")} {stateText(s?.status, connected)}
          </p>
          {s?.identity && (
            <div className="identity">
              <img src={s.identity.avatar ?? ""} alt="" />
              <div>
                <strong>{s.identity.name}</strong>
                <small>{s.identity.id}</small>
              </div>
              {connected && <CheckCheck size={18} />}
            </div>
          )}
        </section>
        <section className="panel padded guide">
          <div className="eyebrow">{translate("GUIDE DE DÉMARRAGE")}</div>
          <h2>
            {translate("Un bot qui fait")}
            <br />
            {translate("vivre votre serveur.")}
          </h2>
          <ol>
            <li>{translate("Créez votre application dans le Discord Developer Portal.")}</li>
            <li>{translate("Enregistrez Application ID et token dans le coffre Windows.")}</li>
            <li>{translate("Activez Server Members si vous souhaitez utiliser les événements membres.")}</li>
            <li>{translate("Démarrez le bot et invitez-le sur un serveur que vous êtes autorisé à gérer.")}</li>
            <li>
              {translate("Configurez vos modules, enregistrez, puis publiez le règlement ou les commandes choisies.")}
            </li>
          </ol>
          <div className="info-box">
            <ShieldCheck size={20} />
            <span>
              {translate(
                "Placez le rôle du bot au-dessus des rôles distribués et des membres à modérer. Aucune permission administrateur n’est demandée.",
              )}
            </span>
          </div>
          <div className="button-row">
            <DiscordPageButton destination="portal" open={open} className="secondary">
              {translate("Developer Portal")}
              <ExternalLink size={14} />
            </DiscordPageButton>
            <DiscordPageButton destination="invite" open={open} className="secondary" disabled={unconfigured}>
              <Link size={14} />
              {translate("Invitation /ping")}
            </DiscordPageButton>
            <DiscordPageButton destination="inviteModules" open={open} className="secondary" disabled={unconfigured}>
              {translate("Permissions des modules")}
              <ExternalLink size={14} />
            </DiscordPageButton>
          </div>
          <p className="fine-print">
            {translate(
              "L’invitation modules demande messages, embeds, rôles et modération. Vérifiez les permissions proposées dans Discord avant d’autoriser.",
            )}
          </p>
        </section>
      </div>
      {questions.dialog}
    </>
  );
}
