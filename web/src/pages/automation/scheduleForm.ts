import { parseUserJson, type Schedule, type ScheduleItem } from "@vorlane/model";

// The schedule form and the Schedule it sends. Dates in the form are UTC, in the value form of a
// date-and-time input: year-month-day, T, hours and minutes.

const FIVE_MINUTES_MS = 300_000;

export type ScheduleKind = "message" | "workflow";

export type ScheduleForm = {
  editedId: string | null;
  kind: ScheduleKind;
  name: string;
  channelId: string;
  date: string;
  workflowId: string;
  actorId: string;
  parameters: string;
  text: string;
  intervalMinutes: number;
  enabled: boolean;
};

function utcFormDate(time: number): string {
  return new Date(time).toISOString().slice(0, 16);
}

/** Five minutes from now, as a form date. */
export function defaultScheduleTime(now: number = Date.now()): string {
  return utcFormDate(now + FIVE_MINUTES_MS);
}

export function newScheduleForm(now: number = Date.now()): ScheduleForm {
  return {
    editedId: null,
    kind: "message",
    name: "Rappel",
    channelId: "",
    date: defaultScheduleTime(now),
    workflowId: "",
    actorId: "",
    parameters: "{}",
    text: "Votre message de rappel",
    intervalMinutes: 0,
    enabled: true,
  };
}

/** The form date read as a UTC instant, as full ISO 8601 text; an unusable date throws its own message. */
export function nextAtOf(date: string): string {
  return new Date(`${date}Z`).toISOString();
}

/** The Schedule to save; bad or too deeply nested parameters JSON, or an unusable date, throw before anything is sent. */
export function scheduleOf(form: ScheduleForm): Schedule {
  const workflow =
    form.kind === "workflow"
      ? {
          workflowId: form.workflowId,
          actorId: form.actorId,
          parameters: parseUserJson(form.parameters) as Record<string, string>,
        }
      : {};
  return {
    ...(form.editedId ? { id: form.editedId } : {}),
    name: form.name,
    kind: form.kind,
    ...workflow,
    channelId: form.channelId,
    text: form.text,
    nextAt: nextAtOf(form.date),
    intervalMinutes: form.intervalMinutes,
    enabled: form.enabled,
  };
}

/** A listed schedule in the form; a date already past becomes five minutes from now. */
export function formOfSchedule(item: ScheduleItem, now: number = Date.now()): ScheduleForm {
  const next = Math.max(Date.parse(item.nextAt), now + FIVE_MINUTES_MS);
  return {
    editedId: item.id ?? null,
    kind: item.kind ?? "message",
    name: item.name,
    channelId: item.channelId,
    date: utcFormDate(Number.isNaN(next) ? now + FIVE_MINUTES_MS : next),
    workflowId: item.workflowId ?? "",
    actorId: item.actorId ?? "",
    parameters: JSON.stringify(item.parameters ?? {}, null, 2),
    text: item.text,
    intervalMinutes: item.intervalMinutes,
    enabled: item.enabled,
  };
}

/** A number input's text as a number, an empty input giving 0. */
export function numberOf(text: string): number {
  return text === "" ? 0 : Number(text);
}
