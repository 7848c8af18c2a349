import { Terminal } from "lucide-react";
import type { RuntimeLogEntry, RuntimeStatus } from "../api/types";
import { PageHeading } from "../components/Presentational";
import { translate } from "../i18n/language";
import { EmptyState } from "../shell/EmptyState";
import { frenchTime } from "./format";

/**
 * Each entry with a key that stays its own while newer entries arrive and the oldest leave, so that a poll
 * adds and removes only the rows that changed (and a selected message stays selected): its id, and how
 * many older entries bear the same id. Oldest first, as the status lists them.
 */
function keyedEntries(logs: readonly RuntimeLogEntry[]): { key: string; entry: RuntimeLogEntry }[] {
  const seen = new Map<string, number>();
  return logs.map((entry) => {
    const earlier = seen.get(entry.id) ?? 0;
    seen.set(entry.id, earlier + 1);
    return { key: `${entry.id}-${earlier}`, entry };
  });
}

export function LogsPage({ s }: { s: RuntimeStatus | undefined }) {
  const entries = keyedEntries(s?.logs ?? []).reverse();
  return (
    <>
      <PageHeading
        overline={translate("OBSERVABILITÉ")}
        title={translate("Journal d’activité")}
        description={translate("Événements réels de la session locale · 250 entrées maximum · aucun token.")}
      />
      <section className="panel log-panel">
        <div className="panel-heading">
          <h3>
            <Terminal size={16} />
            {translate("Moteur Discord")}
          </h3>
          <span className="muted">
            {entries.length} {translate("événements")}
          </span>
        </div>
        {entries.length > 0 ? (
          <div role="log">
            {entries.map(({ key, entry }) => (
              <div className={`log-row ${entry.level}`} key={key}>
                <time>{frenchTime(entry.at)}</time>
                <span>{entry.level.toUpperCase()}</span>
                <p>{entry.message}</p>
                <small title="Identifiant de corrélation">{entry.id.slice(0, 8)}</small>
              </div>
            ))}
          </div>
        ) : (
          <EmptyState
            icon={<Terminal size={26} />}
            title={translate("Aucun événement pour le moment")}
            text={translate("Démarrez votre bot pour suivre sa connexion et les exécutions de /ping.")}
          />
        )}
      </section>
    </>
  );
}
