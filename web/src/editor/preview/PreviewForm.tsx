import { useState, type FormEvent } from "react";
import { OPTION_TEXT_MAX_LENGTH, ownValue, type WorkflowNodeOf } from "@vorlane/model";
import { translate } from "../../i18n/language";

export type PreviewFormProps = {
  node: WorkflowNodeOf<"form">;
  onSubmit: (answers: Record<string, string>) => void;
};

/** A simulated form: its button first, then, once pressed, its fields. */
export function PreviewForm({ node, onSubmit }: PreviewFormProps) {
  const [open, setOpen] = useState(false);
  const [answers, setAnswers] = useState<Record<string, string>>({});
  const { title, buttonLabel, fields } = node.data;

  if (!open) {
    return (
      <button type="button" className="discord-button primary" onClick={() => setOpen(true)}>
        {buttonLabel}
      </button>
    );
  }

  const submit = (event: FormEvent) => {
    event.preventDefault();
    onSubmit(Object.fromEntries(fields.map((field) => [field.key, ownValue(answers, field.key) ?? ""])));
  };
  const change = (key: string, value: string) => setAnswers((current) => ({ ...current, [key]: value }));

  return (
    <form onSubmit={submit}>
      <h4>{title}</h4>
      {fields.map((field) => (
        <label key={field.key} className="field">
          {field.label}
          {field.paragraph ? (
            <textarea
              required={field.required}
              maxLength={OPTION_TEXT_MAX_LENGTH}
              value={ownValue(answers, field.key) ?? ""}
              onChange={(event) => change(field.key, event.target.value)}
            />
          ) : (
            <input
              required={field.required}
              maxLength={OPTION_TEXT_MAX_LENGTH}
              value={ownValue(answers, field.key) ?? ""}
              onChange={(event) => change(field.key, event.target.value)}
            />
          )}
        </label>
      ))}
      <button type="submit" className="primary">
        {translate("Envoyer le formulaire")}
      </button>
    </form>
  );
}
