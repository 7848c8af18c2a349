import type { GuildData, TicketConfig, TicketRecord } from "@vorlane/model";
import type { QueryView } from "../../api/queries";
import { ResourceChecklist } from "../../components/ResourceChecklist";
import { ChannelSelect } from "../../components/ResourceSelects";
import { numberOf } from "./scheduleForm";

function statusText(status: TicketRecord["status"]): string {
  if (status === "open") return "Ouvert";
  if (status === "closed") return "Fermé";
  return "Création";
}

/** The ticket module's settings with the panel's publication, and the recent tickets. */
export function TicketsTab(props: {
  form: TicketConfig;
  onForm: (form: TicketConfig) => void;
  guild: GuildData | undefined;
  formLocked: boolean;
  busy: boolean;
  settings: QueryView<TicketConfig | null>;
  records: QueryView<TicketRecord[]>;
  onSave: () => void;
  onPublish: () => void;
  onChangeTicket: (ticket: TicketRecord) => void;
}) {
  const { form, onForm } = props;
  const edit = (change: Partial<TicketConfig>) => onForm({ ...form, ...change });
  const tickets = props.records.data ?? [];
  // Settings that never loaded are not shown as defaults that a save would store over them.
  const settingsMissing = props.settings.isError && props.settings.data === undefined;
  // Publishing sends the panel the engine stored, not the form: it stays offered when the form is not.
  const publishButton = (
    <button type="button" className="secondary" disabled={props.busy} onClick={props.onPublish}>
      Publier le panneau enregistré
    </button>
  );
  return (
    <>
      <section className="panel padded">
        <h2>Module tickets</h2>
        {!settingsMissing && (
          <fieldset disabled={props.formLocked}>
            <label className="checkbox-line">
              <input
                type="checkbox"
                checked={form.enabled}
                onChange={(event) => edit({ enabled: event.target.checked })}
              />
              Activer les tickets
            </label>
            <div className="database-fields">
              <label className="field">
                Salon du panneau
                <ChannelSelect
                  label="Salon du panneau de tickets"
                  placeholder="Choisir un salon"
                  channels={props.guild?.channels}
                  value={form.panelChannelId}
                  onChange={(panelChannelId) => edit({ panelChannelId })}
                />
              </label>
              <label className="field">
                Catégorie des tickets (ID facultatif)
                <input
                  type="text"
                  value={form.categoryId}
                  onChange={(event) => edit({ categoryId: event.target.value })}
                />
              </label>
              <label className="field">
                Tickets ouverts par membre
                <input
                  type="number"
                  inputMode="numeric"
                  aria-label="Tickets ouverts par membre"
                  min={1}
                  max={100}
                  step={1}
                  value={form.maxOpenPerMember}
                  onChange={(event) => edit({ maxOpenPerMember: numberOf(event.target.value) })}
                />
              </label>
            </div>
            <ResourceChecklist
              label="Rôles de l’équipe support"
              items={(props.guild?.roles ?? []).map((role) => ({ id: role.id, name: role.name }))}
              values={form.supportRoleIds}
              onChange={(supportRoleIds) => edit({ supportRoleIds })}
              allLabel="Administrateurs uniquement si aucun rôle sélectionné"
            />
            <label className="field">
              Titre du panneau
              <input
                type="text"
                aria-label="Titre du panneau de tickets"
                value={form.title}
                onChange={(event) => edit({ title: event.target.value })}
              />
            </label>
            <label className="field">
              Description
              <textarea rows={3} value={form.text} onChange={(event) => edit({ text: event.target.value })} />
            </label>
            <label className="field">
              Texte du bouton
              <input
                type="text"
                value={form.buttonLabel}
                onChange={(event) => edit({ buttonLabel: event.target.value })}
              />
            </label>
            <label className="field">
              Message initial du ticket
              <textarea rows={3} value={form.welcome} onChange={(event) => edit({ welcome: event.target.value })} />
            </label>
            <div className="button-row">
              <button type="button" className="primary" onClick={props.onSave}>
                Enregistrer les tickets
              </button>
              {publishButton}
            </div>
          </fieldset>
        )}
        {settingsMissing && <div className="button-row">{publishButton}</div>}
        {props.settings.isError && <p role="alert">{props.settings.error?.message}</p>}
        <p className="fine-print">
          Le propriétaire et les rôles support ont accès au ticket. Les administrateurs Discord gardent leurs droits.
          Fermer conserve le salon et les messages ; seul le support peut réouvrir. Les nouveaux réglages de rôles
          s’appliquent aux nouveaux tickets.
        </p>
      </section>
      <section className="panel padded">
        <h2>Tickets récents</h2>
        {props.records.isError && <p role="alert">{props.records.error?.message}</p>}
        {tickets.map((ticket) => (
          <article className="automation-row" key={ticket.id}>
            <div>
              <strong>{ticket.channelId ? `#${ticket.channelId}` : "Création en cours"}</strong>
              <p>
                Membre {ticket.ownerId} · {statusText(ticket.status)}
              </p>
            </div>
            {ticket.status !== "creating" && (
              <button
                type="button"
                className="secondary"
                disabled={props.busy}
                onClick={() => props.onChangeTicket(ticket)}
              >
                {ticket.status === "open" ? "Fermer le ticket" : "Réouvrir le ticket"}
              </button>
            )}
          </article>
        ))}
        {tickets.length === 0 && <p>Aucun ticket enregistré.</p>}
      </section>
    </>
  );
}
