import { Plus, Server } from "lucide-react";
import { isDesktop } from "../api/bridge";
import { IconBox, PageHeading } from "../components/Presentational";
import { translate } from "../i18n/language";
import { EmptyState } from "../shell/EmptyState";
import type { PageProps } from "../shell/PageProps";
import { oncePerGesture } from "../components/oncePerGesture";

export function ServersPage({ s, saved, open }: PageProps) {
  const guilds = s?.guilds ?? [];
  return (
    <>
      <PageHeading
        overline={translate("VOS COMMUNAUTÉS")}
        title={translate("Serveurs Discord")}
        description={translate("Les serveurs sont récupérés depuis la connexion réelle du bot.")}
      >
        <button
          type="button"
          className="primary"
          disabled={!isDesktop || saved?.config === null}
          {...oncePerGesture(() => void open("invite"))}
        >
          <Plus size={15} />
          {translate("Inviter mon bot")}
        </button>
      </PageHeading>
      {guilds.length > 0 ? (
        <div className="server-grid">
          {guilds.map((guild) => (
            <section className="panel padded" key={guild.id}>
              <IconBox>
                <Server size={24} />
              </IconBox>
              <h2>{guild.name}</h2>
              <p className="mono muted">{guild.id}</p>
              <p>
                {guild.memberCount} {translate("membres · présence du bot vérifiée")}
              </p>
            </section>
          ))}
        </div>
      ) : (
        <EmptyState
          icon={<Server size={30} />}
          title={translate("Aucun serveur disponible")}
          text={translate(
            "Démarrez le bot, invitez-le sur un serveur autorisé, puis revenez ici. La liste se met à jour automatiquement.",
          )}
        />
      )}
    </>
  );
}
