import { Plus, Server } from "lucide-react";
import { DiscordPageButton } from "../components/DiscordPageButton";
import { IconBox, PageHeading } from "../components/Presentational";
import { translate } from "../i18n/language";
import { EmptyState } from "../shell/EmptyState";
import type { PageProps } from "../shell/PageProps";

export function ServersPage({ s, saved, open }: PageProps) {
  const guilds = s?.guilds ?? [];
  return (
    <>
      <PageHeading
        overline={translate("VOS COMMUNAUTÉS")}
        title={translate("Serveurs Discord")}
        description={translate("Les serveurs sont récupérés depuis la connexion réelle du bot.")}
      >
        <DiscordPageButton destination="invite" open={open} className="primary" disabled={saved?.config === null}>
          <Plus size={15} />
          {translate("Inviter mon bot")}
        </DiscordPageButton>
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
