import { useCallback, useEffect, useRef, useState, type ReactNode } from "react";
import { useMutation, useQuery, useQueryClient } from "@tanstack/react-query";
import { NavLink, Route, Routes, useLocation, useNavigate } from "react-router";
import { Activity, ArrowUpRight, Bell, ChevronRight, Cpu, Search, ShieldCheck, X } from "lucide-react";
import { useApi } from "../api/ApiContext";
import { isDesktop, listenNative } from "../api/bridge";
import { quitApplication, TRANSPORT_ERROR } from "../api/client";
import { queryKeys } from "../api/queries";
import type { DiscordDestination, RuntimeAction, RuntimeStatus } from "../api/types";
import { DropdownSelect } from "../components/DropdownSelect";
import { failureText } from "../editor/failureText";
import { navLabel, translate } from "../i18n/language";
import { BotPage } from "../pages/BotPage";
import { CommandsPage } from "../pages/CommandsPage";
import { DashboardPage } from "../pages/DashboardPage";
import { LogsPage } from "../pages/LogsPage";
import { DatabasePage } from "../pages/database/DatabasePage";
import { ModulesPage } from "../pages/modules/ModulesPage";
import { AutomationPage } from "../pages/automation/AutomationPage";
import { ServersPage } from "../pages/ServersPage";
import { SettingsPage } from "../pages/SettingsPage";
import { Brand } from "./Brand";
import { currentNavKey, PREFERENCE_ITEMS, PRODUCT_INFO, WORKSPACE_ITEMS, type NavItem } from "./navigation";
import type { PageProps } from "./PageProps";
import { holdsWork, leaveThrough, useLeave, useLeaveGuard } from "./leaveGuard";
import { QuitDialog } from "./QuitDialog";
import { useShowNotices } from "./shellNotice";

const STATUS_POLL_MS = 3000;

/** The frame of every page: sidebar, header, routed page, footer, toast, quit confirmation, banner. */
export function AppShell({ botPicker }: { botPicker: ReactNode }) {
  const api = useApi();
  const queryClient = useQueryClient();
  const location = useLocation();
  const navigate = useNavigate();
  const leave = useLeave();
  const leaveGuard = useLeaveGuard();
  const mainRef = useRef<HTMLElement>(null);
  const [search, setSearch] = useState("");
  const [toast, setToast] = useState<string | null>(null);
  const [notificationsOpen, setNotificationsOpen] = useState(false);
  const [quitOpen, setQuitOpen] = useState(false);
  useShowNotices(setToast);

  const runtime = useQuery({
    queryKey: queryKeys.runtime,
    queryFn: () => api.runtime("status"),
    enabled: isDesktop,
    refetchInterval: STATUS_POLL_MS,
    refetchIntervalInBackground: false,
  });
  const config = useQuery({ queryKey: queryKeys.config, queryFn: () => api.config() });
  // A load that failed leaves the configuration unknown: the pages show the failure, never a configuration.
  const configFailure = config.data === undefined && config.isError ? config.error.message : null;

  const action = useMutation({
    mutationFn: ({ name, guildId }: { name: RuntimeAction; guildId?: string | null }) => api.runtime(name, guildId),
    onSuccess: (status: RuntimeStatus) => {
      queryClient.setQueryData(queryKeys.runtime, status);
      setToast(status.logs?.at(-1)?.message ?? "Opération effectuée.");
    },
    onError: (failure: Error) => {
      setToast(failure.message);
      void queryClient.invalidateQueries({ queryKey: queryKeys.runtime });
    },
  });

  /**
   * Asks about the page's unsaved work, or the save on its way, in place of the quit question, and quits
   * once the page may be left; answers false, asking nothing, when the page holds no such work.
   */
  const quitAfterUnsavedWork = useCallback(() => {
    if (!holdsWork(leaveGuard)) return false;
    setQuitOpen(false);
    void leaveThrough(leaveGuard, quitApplication);
    return true;
  }, [leaveGuard]);

  useEffect(() => {
    if (!isDesktop) return;
    const removeClose = listenNative("close-confirmation", () => setQuitOpen(true));
    // The tray's quit: the program quits at once unless the page keeps it to ask first.
    const removeTrayQuit = listenNative("tray-quit", quitAfterUnsavedWork);
    return () => {
      removeClose();
      removeTrayQuit();
    };
  }, [quitAfterUnsavedWork]);

  useEffect(() => {
    if (mainRef.current) mainRef.current.scrollTop = 0;
  }, [location.pathname]);

  /** Quits at once, the question left open as the program ends, unless the page holds unsaved work. */
  const confirmQuit = () => {
    if (!quitAfterUnsavedWork()) quitApplication();
  };

  const s = runtime.data;
  const connected = s?.status === "connected";
  const pageProps: PageProps = {
    s,
    saved: config.data,
    configFailure,
    busy: action.isPending,
    connected,
    run: (name, guildId) => action.mutateAsync({ name, guildId }),
    open: async (destination: DiscordDestination) => {
      try {
        await api.open(destination);
      } catch (failure) {
        setToast(failureText(failure, TRANSPORT_ERROR));
      }
    },
    notify: setToast,
  };

  /** Opens another page once the page shown may be left; the page shown keeps what is typed in it. */
  const goTo = (path: string) => {
    if (path !== location.pathname) leave(() => navigate(path));
  };

  const needle = search.toLowerCase();
  const navLinks = (items: readonly NavItem[]) =>
    items
      .filter((item) => navLabel(item.key).toLowerCase().includes(needle))
      .map(({ key, path, icon: Icon }) => (
        <NavLink
          key={key}
          to={path}
          end={path === "/"}
          aria-label={navLabel(key)}
          title={navLabel(key)}
          onClick={(event) => {
            event.preventDefault();
            goTo(path);
          }}
        >
          <Icon size={18} />
          <span>{navLabel(key)}</span>
          {key === "bots" && (
            <span className="nav-number">{config.data === undefined ? "—" : config.data.config ? 1 : 0}</span>
          )}
        </NavLink>
      ));

  return (
    <div className="app-shell">
      <aside className="sidebar">
        <Brand />
        <div className="workspace">
          <div className="workspace-icon">
            <Cpu size={19} />
          </div>
          <div className="workspace-picker">
            <DropdownSelect aria-label="Espace de travail" value="personal" onChange={() => goTo("/")}>
              <option value="personal">{translate("Espace personnel")}</option>
            </DropdownSelect>
            <small>{translate("Hébergement local")}</small>
          </div>
        </div>
        {botPicker}
        <div className="nav-label">{translate("ESPACE DE TRAVAIL")}</div>
        <nav>{navLinks(WORKSPACE_ITEMS)}</nav>
        <div className="nav-label second">{translate("PRÉFÉRENCES")}</div>
        <nav>{navLinks(PREFERENCE_ITEMS)}</nav>
        <div className="sidebar-bottom">
          <div className="local-card">
            <span className="eyebrow">
              <ShieldCheck size={14} />
              {translate("VOTRE ENVIRONNEMENT")}
            </span>
            <strong>{translate("Le contrôle reste chez vous.")}</strong>
            <p>{translate("Votre bot s’exécute sur votre PC. Votre token reste dans le coffre Windows.")}</p>
            <button type="button" onClick={() => goTo("/settings")}>
              {translate("Configuration locale")}
              <ArrowUpRight size={14} />
            </button>
          </div>
        </div>
      </aside>
      <div className="main-shell">
        <header>
          <div className="breadcrumb">
            {translate("Espace personnel")}
            <ChevronRight size={13} />
            <strong>{navLabel(currentNavKey(location.pathname))}</strong>
          </div>
          <div className="header-right">
            <label className="search">
              <Search size={16} aria-hidden="true" />
              <input
                type="search"
                aria-label={translate("Rechercher une page…")}
                placeholder={translate("Rechercher une page…")}
                value={search}
                onChange={(event) => setSearch(event.target.value)}
              />
              <kbd aria-hidden="true">⌕</kbd>
            </label>
            <div className="header-divider" />
            <button
              type="button"
              className="icon-button"
              aria-label={translate("Notifications")}
              aria-pressed={notificationsOpen}
              onClick={() => setNotificationsOpen(!notificationsOpen)}
            >
              <Bell size={18} />
            </button>
            <div className="version">
              {translate("v")}
              {PRODUCT_INFO.version}
            </div>
          </div>
        </header>
        <main ref={mainRef}>
          {/* Each entry of the history is a visit of its own, even to the page shown: the page starts afresh. */}
          <Routes key={location.key}>
            <Route
              path="/"
              element={
                <DashboardPage {...pageProps} navigate={navigate} loading={isDesktop && runtime.data === undefined} />
              }
            />
            <Route path="/bot" element={<BotPage {...pageProps} />} />
            <Route path="/servers" element={<ServersPage {...pageProps} />} />
            <Route path="/commands" element={<CommandsPage {...pageProps} />} />
            <Route path="/modules" element={<ModulesPage {...pageProps} />} />
            <Route path="/automation" element={<AutomationPage {...pageProps} />} />
            <Route path="/database" element={<DatabasePage {...pageProps} />} />
            <Route path="/logs" element={<LogsPage s={s} />} />
            <Route path="/settings" element={<SettingsPage saved={config.data} notify={setToast} />} />
            <Route path="*" element={null} />
          </Routes>
          <footer>
            <span>
              <span className={connected ? "dot green" : "dot"} />
              {connected ? "Gateway Discord connecté" : "Environnement local"}
              <span className="footer-separator">/</span>
              {isDesktop ? "Application Windows" : "Aperçu navigateur · moteur indisponible"}
            </span>
            <span>
              {PRODUCT_INFO.desktop} <span className="muted">·</span> {translate("Conçu pour vos communautés")}
            </span>
          </footer>
        </main>
      </div>
      {toast !== null && (
        <div className="toast" role="status">
          <div>
            <Activity size={18} />
            <span>{toast}</span>
          </div>
          <button
            type="button"
            className="icon-button"
            aria-label={translate("Fermer la notification")}
            onClick={() => setToast(null)}
          >
            <X size={16} />
          </button>
        </div>
      )}
      {quitOpen && (
        <QuitDialog
          title={translate("Quitter Vorlane ?")}
          text={translate(
            "La fermeture de l’application arrêtera tous les moteurs et déconnectera tous vos bots de Discord.",
          )}
          onCancel={() => setQuitOpen(false)}
          onConfirm={confirmQuit}
        />
      )}
      {isDesktop && runtime.isError && (
        <div className="connection-error" role="alert">
          {runtime.error.message}
        </div>
      )}
    </div>
  );
}
