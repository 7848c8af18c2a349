import { Terminal } from "lucide-react";
import type { RuntimeStatus } from "../api/types";
import { PageHeading } from "../components/Presentational";
import { translate } from "../i18n/language";
import { EmptyState } from "../shell/EmptyState";
import { frenchTime } from "./format";

export function LogsPage({ s }: { s: RuntimeStatus | undefined }) {
  const entries = [...(s?.logs ?? [])].reverse();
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
            {entries.map((entry, index) => (
              <div className={`log-row ${entry.level}`} key={`${entry.id}-${index}`}>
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
