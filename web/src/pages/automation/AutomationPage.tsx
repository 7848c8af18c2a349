import { useEffect, useState } from "react";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { defaultTicketConfig, type ScheduleItem, type TicketConfig, type TicketRecord } from "@vorlane/model";
import { useApi } from "../../api/ApiContext";
import { useGuildData, useWorkflows } from "../../api/engineQueries";
import { queryKeys } from "../../api/queries";
import type { EngineRequest } from "../../api/types";
import { useConfirm } from "../../components/ConfirmDialog";
import { PageHeading } from "../../components/Presentational";
import { GuildSelect } from "../../components/ResourceSelects";
import { useGuildSelection } from "../../components/useGuildSelection";
import { PAGE_LEAVE_QUESTION, useUnsavedWorkGuard } from "../../shell/leaveGuard";
import type { PageProps } from "../../shell/PageProps";
import { useBusyAction } from "../useBusyAction";
import { defaultScheduleTime, formOfSchedule, newScheduleForm, scheduleOf, type ScheduleForm } from "./scheduleForm";
import { SchedulesTab } from "./SchedulesTab";
import { TicketsTab } from "./TicketsTab";

const SCHEDULES_POLL_MS = 15_000;

type Tab = "tickets" | "schedules";

const TABS: readonly [Tab, string][] = [
  ["tickets", "Tickets"],
  ["schedules", "Planification"],
];

/** Tickets and scheduled actions of one server. */
export function AutomationPage({ s, connected, notify }: PageProps) {
  const api = useApi();
  const queryClient = useQueryClient();
  const questions = useConfirm();
  const { confirm, dialog } = questions;
  // The saves of the two forms, and the other actions (publication, tickets, deletion).
  const { busy: saving, run: save, settled } = useBusyAction(notify, "Opération impossible.");
  const { busy: acting, run } = useBusyAction(notify, "Opération impossible.");
  const busy = saving || acting;
  const [guildId, selectGuild] = useGuildSelection(s, connected);
  const [tab, setTab] = useState<Tab>("tickets");
  const [ticketForm, setTicketForm] = useState<TicketConfig>(defaultTicketConfig);
  const [scheduleForm, setScheduleForm] = useState<ScheduleForm>(() => newScheduleForm());
  // Typed in the schedule form since it was opened on a schedule, or saved.
  const [scheduleEdited, setScheduleEdited] = useState(false);
  const active = connected && guildId !== "";

  const workflows = useWorkflows(guildId, connected);
  const guildData = useGuildData(guildId, connected);
  const tickets = useQuery({
    queryKey: queryKeys.tickets(guildId),
    queryFn: () => api.request<TicketConfig | null>({ action: "loadTickets", guildId }),
    enabled: active,
  });
  const ticketRecords = useQuery({
    queryKey: queryKeys.ticketRecords(guildId),
    queryFn: () => api.request<TicketRecord[]>({ action: "listTickets", guildId }),
    enabled: active,
  });
  const schedules = useQuery({
    queryKey: queryKeys.schedules(guildId),
    queryFn: () => api.request<ScheduleItem[]>({ action: "listSchedules", guildId }),
    enabled: active,
    refetchInterval: SCHEDULES_POLL_MS,
  });

  useEffect(() => {
    setTicketForm(tickets.data ?? defaultTicketConfig);
  }, [tickets.data]);

  // Unsaved: ticket settings that differ from the ones stored (the defaults while none are), or a schedule typed.
  const storedTickets = tickets.data ?? defaultTicketConfig;
  const ticketsChanged = JSON.stringify(ticketForm) !== JSON.stringify(storedTickets);
  useUnsavedWorkGuard({
    dirty: ticketsChanged || scheduleEdited,
    busy: saving,
    settled,
    questions,
    question: PAGE_LEAVE_QUESTION,
  });

  useEffect(() => {
    setScheduleForm((form) => ({ ...form, editedId: null, channelId: "" }));
  }, [guildId]);

  // A schedule that the list no longer holds (a delete still on its way from an earlier visit of the page
  // has removed it) is edited no more; what was typed stays for a new one.
  const listedSchedules = schedules.data;
  useEffect(() => {
    if (!listedSchedules) return;
    setScheduleForm((form) =>
      form.editedId !== null && !listedSchedules.some((item) => item.id === form.editedId)
        ? { ...form, editedId: null }
        : form,
    );
  }, [listedSchedules]);

  /** Loads the server's tickets and schedules again. */
  const refreshServer = async () => {
    for (const key of [queryKeys.tickets(guildId), queryKeys.ticketRecords(guildId), queryKeys.schedules(guildId)]) {
      await queryClient.invalidateQueries({ queryKey: key });
    }
  };

  /** Sends one engine action for the server, then refreshes the server's tickets and schedules. */
  const engineAction = async (action: string, keys: Omit<EngineRequest, "action" | "guildId"> = {}) => {
    await api.request({ action, guildId, ...keys });
    await refreshServer();
  };

  const saveTickets = () =>
    save(async () => {
      const config = ticketForm;
      await api.request({ action: "saveTickets", guildId, config });
      // The page holds what was stored even when reading it back fails, so that no later save reverts it.
      queryClient.setQueryData(queryKeys.tickets(guildId), config);
      await refreshServer();
      notify("Tickets enregistrés. Aucun panneau publié.");
    });

  const publishPanel = () =>
    run(async () => {
      const confirmed = await confirm({
        title: "Publier le panneau de tickets ?",
        description:
          "Le panneau enregistré sera envoyé sur Discord. Les anciens panneaux seront refusés à l’exécution.",
        confirmLabel: "Publier le panneau",
      });
      if (!confirmed) return;
      await engineAction("publishTicketPanel");
      notify("Panneau de tickets publié.");
    });

  const changeTicket = (ticket: TicketRecord) =>
    run(async () => {
      const closing = ticket.status === "open";
      const confirmed = await confirm({
        title: closing ? "Fermer ce ticket ?" : "Réouvrir ce ticket ?",
        description: "Les permissions du propriétaire dans ce salon seront modifiées. Les messages restent conservés.",
        confirmLabel: "Confirmer",
      });
      if (!confirmed) return;
      await engineAction("changeTicket", { id: ticket.id, operation: closing ? "close" : "reopen" });
    });

  const saveSchedule = () =>
    save(async () => {
      const schedule = scheduleOf(scheduleForm);
      await engineAction("saveSchedule", { schedule });
      setScheduleForm((form) => ({ ...form, editedId: null }));
      setScheduleEdited(false);
      notify("Planification enregistrée. Aucun message envoyé maintenant.");
    });

  const deleteSchedule = (item: ScheduleItem) =>
    run(async () => {
      const confirmed = await confirm({
        title: "Supprimer cette planification ?",
        description: "Les messages déjà envoyés restent sur Discord.",
        confirmLabel: "Supprimer",
        danger: true,
      });
      if (!confirmed) return;
      await engineAction("deleteSchedule", { id: item.id });
      // The form no longer edits a schedule that is gone; what was typed stays for a new one.
      setScheduleForm((form) => (form.editedId === item.id ? { ...form, editedId: null } : form));
    });

  return (
    <div className="automation-page">
      <PageHeading
        overline="VOTRE COMMUNAUTÉ"
        title="Tickets et planification"
        description="Des tickets privés et des messages programmés, exécutés par votre bot local."
      />
      <section className="panel module-toolbar">
        <label className="field">
          Serveur
          <GuildSelect
            label="Serveur des automatismes"
            placeholder="Choisir un serveur"
            guilds={s?.guilds}
            value={guildId}
            disabled={!connected || busy}
            onChange={selectGuild}
          />
        </label>
        <div className="button-row" role="tablist">
          {TABS.map(([name, caption]) => (
            <button
              key={name}
              type="button"
              role="tab"
              aria-selected={tab === name}
              className={tab === name ? "primary" : "secondary"}
              onClick={() => setTab(name)}
            >
              {caption}
            </button>
          ))}
        </div>
      </section>
      {!active ? (
        <section className="panel padded">
          <h2>Connectez votre bot et choisissez un serveur</h2>
        </section>
      ) : tab === "tickets" ? (
        <TicketsTab
          form={ticketForm}
          onForm={setTicketForm}
          guild={guildData.data}
          formLocked={busy || tickets.isPending}
          busy={busy}
          settings={tickets}
          records={ticketRecords}
          onSave={() => void saveTickets()}
          onPublish={() => void publishPanel()}
          onChangeTicket={(ticket) => void changeTicket(ticket)}
        />
      ) : (
        <SchedulesTab
          form={scheduleForm}
          onForm={(form) => {
            setScheduleForm(form);
            setScheduleEdited(true);
          }}
          guild={guildData.data}
          workflows={workflows.data}
          busy={busy}
          schedules={schedules}
          onSave={() => void saveSchedule()}
          onNew={() => setScheduleForm((form) => ({ ...form, editedId: null, date: defaultScheduleTime() }))}
          onEdit={(item) => {
            setScheduleForm(formOfSchedule(item));
            setScheduleEdited(false);
          }}
          onDelete={(item) => void deleteSchedule(item)}
        />
      )}
      {dialog}
    </div>
  );
}
