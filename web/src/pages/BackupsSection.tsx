import { useEffect, useState } from "react";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useApi } from "../api/ApiContext";
import { isDesktop } from "../api/bridge";
import { queryKeys } from "../api/queries";
import type { BackupSettings, BackupStatus } from "../api/types";
import { useConfirm } from "../components/ConfirmDialog";
import { PAGE_LEAVE_QUESTION, useUnsavedWorkGuard } from "../shell/leaveGuard";
import { useBusyAction } from "./useBusyAction";

const BOUNDS_MESSAGE = "Intervalle : 1 à 168 heures ; conservation : 1 à 100 sauvegardes.";

const DEFAULT_SETTINGS: BackupSettings = { enabled: false, intervalHours: 24, retention: 10 };

function backupDate(createdAt: number): string {
  return new Date(createdAt).toLocaleString();
}

/** Backup settings, backup on demand, and the list of backups with their restore. */
export function BackupsSection({ notify }: { notify: (text: string) => void }) {
  const api = useApi();
  const queryClient = useQueryClient();
  const questions = useConfirm();
  const { confirm, dialog } = questions;
  const status = useQuery({ queryKey: queryKeys.backups, queryFn: () => api.backupStatus() });
  const [form, setForm] = useState<BackupSettings>(DEFAULT_SETTINGS);
  // The save of the settings form, and the other actions (a backup, a restore).
  const { busy: saving, run: save, settled } = useBusyAction(notify, "Sauvegarde impossible.");
  const { busy: acting, run } = useBusyAction(notify, "Sauvegarde impossible.");
  const busy = saving || acting;
  const [formLoaded, setFormLoaded] = useState(false);
  const { enabled, intervalHours, retention }: Partial<BackupSettings> = status.data?.settings ?? {};

  // The form takes the stored settings when they change, not at every refetch of the same values.
  useEffect(() => {
    if (enabled === undefined || intervalHours === undefined || retention === undefined) return;
    setForm({ enabled, intervalHours, retention });
    setFormLoaded(true);
  }, [enabled, intervalHours, retention]);

  // The settings typed differ from the ones stored.
  const dirty =
    formLoaded && (form.enabled !== enabled || form.intervalHours !== intervalHours || form.retention !== retention);
  useUnsavedWorkGuard({ dirty, busy: saving, settled, questions, question: PAGE_LEAVE_QUESTION });

  /** Runs one action with the section disabled; refetches the list after it, reports a failure. */
  const runAction = (action: () => Promise<unknown>, runner = run) =>
    runner(async () => {
      await action();
      await queryClient.refetchQueries({ queryKey: queryKeys.backups });
    });

  const saveSettings = () =>
    runAction(async () => {
      // The program takes whole numbers only: a decimal gets the bounds' sentence here, not its argument error.
      if (!Number.isInteger(form.intervalHours) || !Number.isInteger(form.retention)) throw new Error(BOUNDS_MESSAGE);
      await api.backupSettings(form);
      // The section holds what was stored even when reading it back fails, so that no later save reverts it.
      queryClient.setQueryData<BackupStatus>(queryKeys.backups, (stored) => stored && { ...stored, settings: form });
      notify("Réglages de sauvegarde enregistrés.");
    }, save);

  const backUpNow = () =>
    runAction(async () => {
      await api.createBackup();
      notify("Sauvegarde SQLite créée et vérifiée.");
    });

  const restore = (id: string) =>
    runAction(async () => {
      const confirmed = await confirm({
        title: "Restaurer cette sauvegarde ?",
        description:
          "L’application va redémarrer et interrompre les bots. Les profils, réglages, commandes et valeurs des bases seront remplacés par cette sauvegarde. Une sauvegarde de secours sera conservée. Les tokens restent ceux du coffre Windows.",
        confirmLabel: "Restaurer et redémarrer",
        danger: true,
      });
      if (confirmed) await api.restoreBackup(id);
    });

  const backups = status.data?.backups ?? [];
  const locked = busy || !isDesktop;
  // Until the form holds the stored settings, it holds defaults that must not be saved over them.
  const settingsLocked = locked || !formLoaded;
  const readNumber = (text: string) => (text === "" ? 0 : Number(text));

  return (
    <section className="panel padded spaced">
      <h2>Sauvegardes et restauration</h2>
      <p>
        Profils, configurations, commandes et bases SQLite connectées. Les tokens du coffre Windows ne sont pas
        exportés. Les sauvegardes automatiques nécessitent l’application ouverte.
      </p>
      <fieldset className="settings-fieldset" disabled={locked}>
        <label className="checkbox-line">
          <input
            type="checkbox"
            checked={form.enabled}
            disabled={settingsLocked}
            onChange={(event) => setForm({ ...form, enabled: event.target.checked })}
          />
          Activer les sauvegardes automatiques
        </label>
        <div className="database-fields">
          <label className="field">
            Intervalle (heures)
            <input
              type="number"
              aria-label="Intervalle de sauvegarde"
              inputMode="numeric"
              min={1}
              max={168}
              step={1}
              value={form.intervalHours}
              disabled={settingsLocked}
              onChange={(event) => setForm({ ...form, intervalHours: readNumber(event.target.value) })}
            />
          </label>
          <label className="field">
            Nombre de sauvegardes à conserver
            <input
              type="number"
              aria-label="Conservation des sauvegardes"
              inputMode="numeric"
              min={1}
              max={100}
              step={1}
              value={form.retention}
              disabled={settingsLocked}
              onChange={(event) => setForm({ ...form, retention: readNumber(event.target.value) })}
            />
          </label>
        </div>
        <div className="button-row">
          <button type="button" className="primary" disabled={settingsLocked} onClick={() => void saveSettings()}>
            Enregistrer les sauvegardes
          </button>
          <button type="button" className="secondary" onClick={() => void backUpNow()}>
            Sauvegarder maintenant
          </button>
        </div>
      </fieldset>
      {status.data?.restoreResult && <p role="status">{status.data.restoreResult}</p>}
      {status.isError && <p role="alert">{status.error.message}</p>}
      <p className="fine-print database-path">{status.data?.directory}</p>
      {backups.map((backup) => (
        <article className="automation-row" key={backup.id}>
          <div>
            <strong>{backupDate(backup.createdAt)}</strong>
            <p>{backup.files} fichier(s) SQLite</p>
          </div>
          <button type="button" className="secondary" disabled={locked} onClick={() => void restore(backup.id)}>
            Restaurer la sauvegarde
          </button>
        </article>
      ))}
      {backups.length === 0 && <p>Aucune sauvegarde créée depuis cette page.</p>}
      {dialog}
    </section>
  );
}
