import { useState } from "react";
import {
  Activity,
  ArrowRight,
  ArrowUpRight,
  Bot,
  Check,
  Code,
  Command,
  ExternalLink,
  Lock,
  Play,
  Plus,
  Power,
  Radio,
  Server,
  Settings,
  ShieldCheck,
  Square,
  Zap,
} from "lucide-react";
import { isDesktop } from "../api/bridge";
import { DiscordPageButton } from "../components/DiscordPageButton";
import { IconBox, PageHeading, StatCard, StepButton } from "../components/Presentational";
import { translate } from "../i18n/language";
import { BrandImage } from "../shell/Brand";
import type { PageProps } from "../shell/PageProps";
import { QuitDialog } from "../shell/QuitDialog";
import { dashboardFigures, recentActivity } from "./dashboardFigures";
import { frenchTime, RUNTIME_STATUS_LABELS } from "./format";

export type DashboardProps = PageProps & { navigate: (path: string) => void; loading: boolean };

export function DashboardPage(props: DashboardProps) {
  const { s, saved, configFailure, connected, busy, run, open, navigate, loading } = props;
  const [stopOpen, setStopOpen] = useState(false);
  const figures = dashboardFigures(s, saved);
  const { configured, tokenSaved } = figures;

  const mainAction = () => {
    if (connected) setStopOpen(true);
    else run("start").catch(() => {});
  };

  return (
    <>
      <PageHeading
        overline="VOTRE ESPACE DE CRÉATION"
        title={translate("Vue d’ensemble")}
        description="Tout ce qu’il faut pour donner vie à votre communauté."
      >
        <span className="local-badge">
          <span className="dot green" />
          Local Windows
        </span>
        <button type="button" className="primary" onClick={() => navigate("/bot")}>
          <Plus size={15} />
          {configured === false ? "Connecter un bot" : "Configurer mon bot"}
        </button>
      </PageHeading>

      <section className="hero">
        <div className="hero-copy">
          <div className="hero-tag">
            <Zap size={11} />
            VOTRE COMMUNAUTÉ, UNE NOUVELLE DIMENSION
          </div>
          <h2>
            De grandes idées.
            <br />
            Un bot à votre image<span>.</span>
          </h2>
          <p>
            Connectez votre bot Discord, gardez le contrôle
            <br className="desktop-break" />
            et construisez la suite, à votre rythme.
          </p>
          <button type="button" className="hero-link" onClick={() => navigate("/bot")}>
            {configured === false ? "Créer mon espace bot" : "Ouvrir la configuration"}
            <ArrowRight size={13} />
          </button>
        </div>
        <div className="hero-art" aria-hidden="true">
          <div className="orbit orbit-one" />
          <div className="orbit orbit-two" />
          <div className="art-chip chip-code">
            <Code size={17} />
          </div>
          <div className="art-chip chip-zap">
            <Zap size={17} />
          </div>
          <div className="bot-emblem">
            <BrandImage className="hero-mascot" />
          </div>
          <div className="art-caption">
            <span className="dot green" />
            CRÉATIVITÉ SANS LIMITE
          </div>
          <span className="art-spark s1">+</span>
          <span className="art-spark s2">+</span>
          <span className="art-spark s3">·</span>
        </div>
      </section>

      <section className={loading ? "stats-grid loading" : "stats-grid"} aria-label="Indicateurs réels">
        <StatCard
          label={translate("Bot privé configuré")}
          icon={<Bot />}
          value={figures.botCount}
          note={tokenSaved === null ? "" : tokenSaved ? "Token enregistré dans Windows" : "Prêt à accueillir votre bot"}
        />
        <StatCard
          label={translate("Serveurs disponibles")}
          icon={<Server />}
          value={figures.serverCount}
          note={connected ? "Récupérés depuis Discord" : "En attente de connexion"}
        />
        <StatCard
          label={translate("Commandes publiées")}
          icon={<Command />}
          value={figures.commandCount}
          note="Système et personnalisées · session"
        />
        <StatCard
          label={translate("Latence Gateway")}
          icon={<Activity />}
          value={figures.latency}
          unit={figures.latencyUnit}
          note={figures.latencyUnit ? "Mesure réelle du Gateway" : "Disponible une fois connecté"}
        />
      </section>

      <div className="dashboard-grid">
        <section className="panel bot-panel">
          <div className="panel-heading">
            <h3>
              {translate("Mon bot privé")}{" "}
              <span className="count-pill">{configured === null ? "—" : configured ? 1 : 0}</span>
            </h3>
            <button type="button" className="text-button" onClick={() => navigate("/bot")}>
              {translate("Gérer mon bot")}
              <ArrowUpRight size={12} />
            </button>
          </div>
          <div className="bot-summary">
            <div className="bot-avatar">
              {s?.identity?.avatar ? <img src={s.identity.avatar} alt="Avatar du bot" /> : <Bot size={32} />}
              <span className={connected ? "presence online" : "presence"} />
            </div>
            <div>
              <h3>{s?.identity?.name ?? (configured === false ? "Votre premier bot" : "Mon bot privé")}</h3>
              <div className="bot-meta">
                BOT PERSONNALISÉ<span>·</span>HÉBERGEMENT LOCAL
              </div>
            </div>
            <span className={connected ? "status-badge success" : "status-badge"}>
              <span className={connected ? "dot green" : "dot"} />
              {s ? (RUNTIME_STATUS_LABELS[s.status] ?? s.status) : "Non configuré"}
            </span>
          </div>
          <div className="bot-details">
            <div>
              <small>Application ID</small>
              {saved?.config ? (
                <span className="mono">{saved.config.applicationId}</span>
              ) : (
                <span>{configured === false ? "À renseigner" : "—"}</span>
              )}
            </div>
            <div>
              <small>Dernière connexion</small>
              <span>{s?.startedAt ? frenchTime(s.startedAt) : "Aucune session"}</span>
            </div>
            <div>
              <small>Exécutions /ping</small>
              <span>{s?.pingCount ?? 0}</span>
            </div>
          </div>
          <div className="bot-actions">
            <button
              type="button"
              className={connected ? "danger-quiet" : "primary"}
              disabled={busy || !isDesktop || tokenSaved === false}
              onClick={mainAction}
            >
              {connected ? <Square size={14} /> : <Play size={14} />}
              {busy ? "Opération en cours…" : connected ? "Arrêter le bot" : "Démarrer le bot"}
            </button>
            <button type="button" className="secondary" onClick={() => navigate("/bot")}>
              <Settings size={14} />
              {translate("Configurer")}
            </button>
            <DiscordPageButton
              destination="invite"
              open={open}
              className="icon-button invite-button"
              aria-label={translate("Inviter le bot")}
              title={translate("Inviter le bot")}
              disabled={configured === false}
            >
              <ExternalLink size={15} />
            </DiscordPageButton>
          </div>
          {configFailure !== null && (
            <div className="inline-hint" role="alert">
              {configFailure}
            </div>
          )}
          {tokenSaved === false && (
            <div className="inline-hint">
              <Lock size={11} />
              {translate("Ajoutez votre token sécurisé pour démarrer.")}
            </div>
          )}
        </section>

        <section className="panel getting-started">
          <div className="panel-heading">
            <h3>{translate("Premiers pas")}</h3>
            <span className="step-count">{figures.stepsDone}/3</span>
          </div>
          <p className="panel-intro">{translate("Quelques étapes, et votre bot prend vie.")}</p>
          <StepButton
            n="1"
            done={tokenSaved === true}
            title={translate("Connecter votre bot")}
            subtitle="Application ID et token sécurisé"
            action={() => navigate("/bot")}
          />
          <StepButton
            n="2"
            done={connected}
            title={translate("Rejoindre votre serveur")}
            subtitle="Invitation et connexion Discord"
            action={() => navigate("/servers")}
          />
          <StepButton
            n="3"
            done={figures.pingPublished}
            title={translate("Lancer votre première commande")}
            subtitle="Publiez /ping et essayez sur Discord"
            action={() => navigate("/commands")}
          />
          <div className="progress-track">
            <div style={{ width: `${figures.progressPercent}%` }} />
          </div>
        </section>

        <section className="panel activity-panel">
          <div className="panel-heading">
            <h3>{translate("Activité récente")}</h3>
            <button type="button" className="text-button" onClick={() => navigate("/logs")}>
              {translate("Tout consulter")}
              <ArrowRight size={12} />
            </button>
          </div>
          {s?.logs?.length ? (
            recentActivity(s.logs).map((entry, index) => (
              <div className="activity-row" key={`${entry.id}-${index}`}>
                <IconBox tone={entry.level === "error" ? "red" : "green"}>
                  {entry.level === "error" ? <Power size={15} /> : <Check size={15} />}
                </IconBox>
                <div>
                  {entry.message}
                  <small>{translate("Moteur Discord local")}</small>
                </div>
                <time>{frenchTime(entry.at)}</time>
              </div>
            ))
          ) : (
            <div className="empty-activity">
              <div className="empty-icon">
                <Radio size={20} />
              </div>
              <strong>{translate("Tout commence ici.")}</strong>
              <p>
                {translate("Les connexions et les actions de votre bot")}
                <br />
                {translate("apparaîtront ici en temps réel.")}
              </p>
            </div>
          )}
        </section>

        <section className="panel security-panel">
          <IconBox>
            <ShieldCheck size={18} />
          </IconBox>
          <h3>
            {translate("Votre token est entre")}
            <br />
            {translate("de bonnes mains.")}
          </h3>
          <p>
            {translate("Stockage dans le coffre Windows,")}
            <br />
            {translate("aucun secret dans vos configurations")}
            <br />
            {translate("et aucun port local exposé.")}
          </p>
          <div className="security-label">
            <Lock size={10} />
            {translate("SÉCURITÉ LOCALE PAR CONCEPTION")}
          </div>
        </section>
      </div>

      {stopOpen && (
        <QuitDialog
          title={translate("Arrêter votre bot ?")}
          text={translate(
            "Le bot sera déconnecté de Discord. Les commandes ne répondront plus jusqu’au prochain démarrage.",
          )}
          confirmLabel={translate("Arrêter le bot")}
          onCancel={() => setStopOpen(false)}
          onConfirm={() => {
            setStopOpen(false);
            run("stop").catch(() => {});
          }}
        />
      )}
    </>
  );
}
