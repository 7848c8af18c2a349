import { createContext, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { QueryClientProvider } from "@tanstack/react-query";
import { createBrowserRouter, RouterProvider } from "react-router";
import { ApiContext } from "../api/ApiContext";
import { createApi, DEFAULT_BOT_ID, defaultApi } from "../api/client";
import { createQueryClient } from "../api/queries";
import type { BotProfile } from "../api/types";
import { setLanguage, useLanguage } from "../i18n/language";
import { AppShell } from "./AppShell";
import { BOT_PICKER_SELECT_ID, BotPicker } from "./BotPicker";
import { holdHistorySteps } from "./historyHold";
import { createLeaveGuard, holdsWork, leaveThrough, LeaveGuardContext, type LeaveGuard } from "./leaveGuard";
import { ShellNoticeContext, type ShellNotice } from "./shellNotice";

const FIRST_PROFILE: BotProfile = { id: DEFAULT_BOT_ID, label: "Mon premier bot" };

/** The bot picker, handed to the shell that the router draws. */
const BotPickerContext = createContext<ReactNode>(null);

function RoutedShell() {
  return <AppShell botPicker={useContext(BotPickerContext)} />;
}

/**
 * The browser-history router of the whole interface, behind the hold that keeps a page with unsaved work
 * on screen through a step of the history (back, forward) until the user has answered.
 */
function createShellRouter(guard: LeaveGuard) {
  const hold = holdHistorySteps(guard);
  const router = createBrowserRouter([{ path: "*", Component: RoutedShell }]);
  hold.follow(router);
  return router;
}

/** A reload, or any other unloading of the page, asks first while a page holds unsaved work. */
function useAskBeforeUnload(guard: LeaveGuard) {
  useEffect(() => {
    const onBeforeUnload = (event: BeforeUnloadEvent) => {
      if (!holdsWork(guard)) return;
      event.preventDefault();
      event.returnValue = true;
    };
    window.addEventListener("beforeunload", onBeforeUnload);
    return () => window.removeEventListener("beforeunload", onBeforeUnload);
  }, [guard]);
}

/**
 * The root: the selected profile's command client and query cache. Switching profiles makes both anew
 * and remounts the routed shell and every page.
 */
export function App() {
  useLanguage();
  const [botId, setBotId] = useState(DEFAULT_BOT_ID);
  const [profiles, setProfiles] = useState<BotProfile[]>([FIRST_PROFILE]);
  const [pickerError, setPickerError] = useState("");
  const { api, queryClient } = useMemo(() => ({ api: createApi(botId), queryClient: createQueryClient() }), [botId]);
  const switched = useRef(false);
  const creating = useRef(false);
  const [profileCreating, setProfileCreating] = useState(false);
  const [leaveGuard] = useState(createLeaveGuard);
  const shellNotice = useRef<ShellNotice["current"]>(null);
  const [router] = useState(() => createShellRouter(leaveGuard));
  useAskBeforeUnload(leaveGuard);

  // A switch remounts the whole shell: the picker that the user was on gets focus back.
  useEffect(() => {
    if (!switched.current) return;
    switched.current = false;
    document.getElementById(BOT_PICKER_SELECT_ID)?.focus();
  }, [botId]);

  const selectProfile = (id: string) => {
    if (id === botId) return;
    void leaveThrough(leaveGuard, () => {
      switched.current = true;
      setBotId(id);
    });
  };

  /**
   * Creates a profile named `name` and selects it; answers whether it was made. The root, which outlives
   * the pickers that a switch remounts, lets one creation run at a time.
   */
  const createProfile = async (name: string) => {
    if (creating.current) return false;
    creating.current = true;
    setProfileCreating(true);
    const id = crypto.randomUUID();
    try {
      await defaultApi.createBot(id, name);
      setProfiles(await defaultApi.bots());
      selectProfile(id);
      return true;
    } catch (failure) {
      setPickerError((failure as Error).message);
      return false;
    } finally {
      creating.current = false;
      setProfileCreating(false);
    }
  };

  useEffect(() => {
    defaultApi.preferences().then(
      (preferences) => setLanguage(preferences.language),
      () => {},
    );
    defaultApi.bots().then(setProfiles, (failure: Error) => setPickerError(failure.message));
  }, []);

  const picker = (
    <BotPicker
      botId={botId}
      profiles={profiles}
      error={pickerError}
      creating={profileCreating}
      onSelect={selectProfile}
      onCreate={createProfile}
    />
  );

  return (
    <LeaveGuardContext.Provider value={leaveGuard}>
      <ShellNoticeContext.Provider value={shellNotice}>
        <ApiContext.Provider value={api}>
          <QueryClientProvider key={botId} client={queryClient}>
            <BotPickerContext.Provider value={picker}>
              <RouterProvider router={router} />
            </BotPickerContext.Provider>
          </QueryClientProvider>
        </ApiContext.Provider>
      </ShellNoticeContext.Provider>
    </LeaveGuardContext.Provider>
  );
}
