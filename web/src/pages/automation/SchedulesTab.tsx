import { MESSAGE_MAX_LENGTH, type GuildData, type ScheduleItem, type WorkflowRecord } from "@vorlane/model";
import type { QueryView } from "../../api/queries";
import { DropdownSelect } from "../../components/DropdownSelect";
import { ChannelSelect } from "../../components/ResourceSelects";
import { numberOf, type ScheduleForm, type ScheduleKind } from "./scheduleForm";

/** The form that creates or edits a scheduled action, and the list of scheduled actions. */
export function SchedulesTab(props: {
  form: ScheduleForm;
  onForm: (form: ScheduleForm) => void;
  guild: GuildData | undefined;
  workflows: WorkflowRecord[] | undefined;
  busy: boolean;
  schedules: QueryView<ScheduleItem[]>;
  onSave: () => void;
  onNew: () => void;
  onEdit: (item: ScheduleItem) => void;
  onDelete: (item: ScheduleItem) => void;
}) {
  const { form, onForm } = props;
  const edit = (change: Partial<ScheduleForm>) => onForm({ ...form, ...change });
  const published = (props.workflows ?? []).filter((record) => record.published);
  const schedules = props.schedules.data ?? [];
  return (
    <>
      <section className="panel padded">
        <h2>{form.editedId ? "Modifier une planification" : "Nouveau message planifié"}</h2>
        <p>
          Le PC, l’application et le bot doivent être actifs. Les échéances manquées sont regroupées en un seul envoi au
          redémarrage. Une tentative interrompue n’est pas rejouée automatiquement.
        </p>
        <fieldset disabled={props.busy}>
          <div className="database-fields">
            <label className="field">
              Type d’action
              <DropdownSelect
                aria-label="Type de planification"
                value={form.kind}
                onChange={(event) => edit({ kind: event.target.value as ScheduleKind })}
              >
                <option value="message">Envoyer un message</option>
                <option value="workflow">Exécuter une commande publiée</option>
              </DropdownSelect>
            </label>
            <label className="field">
              Nom
              <input
                type="text"
                aria-label="Nom de la planification"
                value={form.name}
                onChange={(event) => edit({ name: event.target.value })}
              />
            </label>
            <label className="field">
              Salon
              <ChannelSelect
                label="Salon planifié"
                placeholder="Choisir un salon"
                channels={props.guild?.channels}
                value={form.channelId}
                onChange={(channelId) => edit({ channelId })}
              />
            </label>
            <label className="field">
              Date et heure UTC
              <input
                type="datetime-local"
                aria-label="Prochaine exécution UTC"
                value={form.date}
                onChange={(event) => edit({ date: event.target.value })}
              />
            </label>
          </div>
          {form.kind === "workflow" && (
            <>
              <div className="database-fields">
                <label className="field">
                  Commande
                  <DropdownSelect
                    aria-label="Commande planifiée"
                    value={form.workflowId}
                    onChange={(event) => edit({ workflowId: event.target.value })}
                  >
                    <option value="">Choisir une commande publiée</option>
                    {published.map((record) => (
                      <option key={record.id} value={record.id}>
                        /{record.published!.name}
                      </option>
                    ))}
                  </DropdownSelect>
                </label>
                <label className="field">
                  Identifiant du membre exécutant
                  <input
                    type="text"
                    inputMode="numeric"
                    aria-label="Membre de la planification"
                    value={form.actorId}
                    onChange={(event) => edit({ actorId: event.target.value })}
                  />
                </label>
              </div>
              <label className="field">
                Paramètres JSON (valeurs texte)
                <textarea
                  rows={3}
                  aria-label="Paramètres de la planification"
                  value={form.parameters}
                  onChange={(event) => edit({ parameters: event.target.value })}
                />
              </label>
              <p className="fine-print">
                La commande doit utiliser une réponse publique. Les boutons, menus et formulaires interactifs sont
                exclus. Les permissions et rôles du membre sont revérifiés à chaque passage.
              </p>
            </>
          )}
          <label className="field">
            Message
            <textarea
              rows={3}
              maxLength={MESSAGE_MAX_LENGTH}
              aria-label="Message planifié"
              value={form.text}
              onChange={(event) => edit({ text: event.target.value })}
            />
          </label>
          <label className="field">
            Répétition (minutes, 0 = une seule fois)
            <input
              type="number"
              inputMode="numeric"
              aria-label="Intervalle en minutes"
              min={0}
              step={1}
              value={form.intervalMinutes}
              onChange={(event) => edit({ intervalMinutes: numberOf(event.target.value) })}
            />
          </label>
          <label className="checkbox-line">
            <input
              type="checkbox"
              checked={form.enabled}
              onChange={(event) => edit({ enabled: event.target.checked })}
            />
            Planification active
          </label>
          <div className="button-row spaced">
            <button type="button" className="primary" onClick={props.onSave}>
              Enregistrer la planification
            </button>
            <button type="button" className="secondary" onClick={props.onNew}>
              Nouveau
            </button>
          </div>
        </fieldset>
      </section>
      <section className="panel padded">
        <h2>Messages planifiés</h2>
        {props.schedules.isError && <p role="alert">{props.schedules.error?.message}</p>}
        {schedules.map((item) => (
          <article className="automation-row" key={item.id}>
            <div>
              <strong>
                {item.name} · {item.enabled ? "Active" : "Inactive"}
              </strong>
              <p>
                Prochain passage : {new Date(item.nextAt).toLocaleString()} · {item.lastStatus ?? "Aucun envoi"}
              </p>
            </div>
            <div className="button-row">
              <button type="button" className="secondary" disabled={props.busy} onClick={() => props.onEdit(item)}>
                Modifier
              </button>
              <button type="button" className="danger-quiet" disabled={props.busy} onClick={() => props.onDelete(item)}>
                Supprimer
              </button>
            </div>
          </article>
        ))}
        {schedules.length === 0 && <p>Aucun message planifié.</p>}
      </section>
    </>
  );
}
