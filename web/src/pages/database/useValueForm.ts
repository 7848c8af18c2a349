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
  /** Typed since the form was loaded from a value or written to the base: work that leaving drops. */
  edited: boolean;
};

type Fields = Partial<Omit<ValueForm, "valueChanges" | "edited">>;

type FormAction =
  { type: "edited" | "loaded"; fields: Fields } | { type: "applied"; sent: ValueForm; stored: string | null };

const INITIAL: ValueForm = {
  scope: "server",
  memberId: "",
  key: "argent",
  value: "0",
  operation: "set",
  valueChanges: 0,
  edited: false,
};

/** The owner and key as they are written: "server" or the trimmed member id, and the trimmed key. */
function target(form: ValueForm): string {
  const owner = form.scope === "server" ? "server" : form.memberId.trim();
  return `${owner}\u0000${form.key.trim()}`;
}

function formReducer(form: ValueForm, action: FormAction): ValueForm {
  switch (action.type) {
    case "edited":
    case "loaded": {
      const { fields } = action;
      const valueChanges = fields.value === undefined ? form.valueChanges : form.valueChanges + 1;
      return { ...form, ...fields, valueChanges, edited: action.type === "edited" };
    }
    case "applied": {
      // The form holds what the base holds now only while it holds what was sent: nothing typed since.
      const written = form === action.sent ? { ...form, edited: false } : form;
      // The answer belongs in the field only while the form still holds what it answers: the same
      // owner and key, and a value field left as it was sent.
      if (action.stored === null) return written;
      if (target(form) !== target(action.sent) || form.valueChanges !== action.sent.valueChanges) return written;
      return { ...written, value: action.stored, valueChanges: form.valueChanges + 1 };
    }
  }
}

/** The edit form's state, its changes, and the value stored by a write once it answers. */
export function useValueForm() {
  const [form, dispatch] = useReducer(formReducer, INITIAL);
  const edit = useCallback((fields: Fields) => dispatch({ type: "edited", fields }), []);
  const load = useCallback(
    (entry: DatabaseValue) =>
      dispatch({
        type: "loaded",
        fields: {
          scope: entry.owner === "server" ? "server" : "member",
          memberId: entry.owner === "server" ? "" : entry.owner,
          key: entry.key,
          value: entry.value,
          operation: "set",
        },
      }),
    [],
  );
  /**
   * Takes the answer to a write sent from `sent`: the value now stored (`null` for a deletion), shown if
   * the form still holds the value sent.
   */
  const applied = useCallback(
    (sent: ValueForm, stored: string | null) => dispatch({ type: "applied", sent, stored }),
    [],
  );
  return { form, edit, load, applied };
}
