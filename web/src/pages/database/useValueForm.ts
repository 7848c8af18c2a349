import { useCallback, useReducer } from "react";
import type { DatabaseValue } from "@vorlane/model";
import type { OwnerScope, ValueOperation } from "./values";

/** The edit form of the database page. */
export type ValueForm = {
  scope: OwnerScope;
  memberId: string;
  key: string;
  value: string;
  operation: ValueOperation;
  /** Counts the changes of the value field, typed or loaded, so that a late answer can tell it was changed. */
  valueChanges: number;
};

type FormAction =
  | { type: "edited"; fields: Partial<Omit<ValueForm, "valueChanges">> }
  | { type: "stored"; sent: ValueForm; stored: string };

const INITIAL: ValueForm = {
  scope: "server",
  memberId: "",
  key: "argent",
  value: "0",
  operation: "set",
  valueChanges: 0,
};

/** The owner and key as they are written: "server" or the trimmed member id, and the trimmed key. */
function target(form: ValueForm): string {
  const owner = form.scope === "server" ? "server" : form.memberId.trim();
  return `${owner}\u0000${form.key.trim()}`;
}

function formReducer(form: ValueForm, action: FormAction): ValueForm {
  switch (action.type) {
    case "edited": {
      const { fields } = action;
      const valueChanges = fields.value === undefined ? form.valueChanges : form.valueChanges + 1;
      return { ...form, ...fields, valueChanges };
    }
    case "stored":
      // The answer belongs in the field only while the form still holds what it answers: the same
      // owner and key, and a value field left as it was sent.
      if (target(form) !== target(action.sent) || form.valueChanges !== action.sent.valueChanges) return form;
      return { ...form, value: action.stored, valueChanges: form.valueChanges + 1 };
  }
}

/** The edit form's state, its changes, and the value stored by a write once it answers. */
export function useValueForm() {
  const [form, dispatch] = useReducer(formReducer, INITIAL);
  const edit = useCallback((fields: Partial<Omit<ValueForm, "valueChanges">>) => {
    dispatch({ type: "edited", fields });
  }, []);
  const load = useCallback(
    (entry: DatabaseValue) =>
      edit({
        scope: entry.owner === "server" ? "server" : "member",
        memberId: entry.owner === "server" ? "" : entry.owner,
        key: entry.key,
        value: entry.value,
        operation: "set",
      }),
    [edit],
  );
  /** Shows `stored`, the answer to a write sent from `sent`, if the form still holds that value. */
  const stored = useCallback((sent: ValueForm, value: string) => dispatch({ type: "stored", sent, stored: value }), []);
  return { form, edit, load, stored };
}
