import { createContext, useCallback, useContext, useEffect } from "react";

type Notify = (text: string) => void;

/** The toast of the shell on screen, whichever bot's it is; one for the whole interface. */
export type ShellNotice = { current: Notify | null };

export const ShellNoticeContext = createContext<ShellNotice | null>(null);

/** Makes `notify` the toast that notices told after their page was left go to. */
export function useShowNotices(notify: Notify): void {
  const notice = useContext(ShellNoticeContext);
  useEffect(() => {
    if (!notice) return;
    notice.current = notify;
    return () => {
      if (notice.current === notify) notice.current = null;
    };
  }, [notice, notify]);
}

/**
 * Tells a text in the toast of the shell on screen when it arrives: a notice that comes after its page
 * was left, even for another bot, is shown where the user is.
 */
export function useShellNotice(): Notify {
  const notice = useContext(ShellNoticeContext);
  return useCallback((text: string) => notice?.current?.(text), [notice]);
}
