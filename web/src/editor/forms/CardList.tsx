import type { ReactNode } from "react";
import { removeAt, replaceAt } from "./controls";

type CardListProps<T> = {
  list: readonly T[];
  onChange: (list: T[]) => void;
  /** The controls of one item; `set` puts its changed copy in its place. */
  card: (item: T, set: (changed: T) => void, index: number) => ReactNode;
  removeLabel: string;
  /** `text-button` unless given. */
  removeClassName?: string;
  addLabel: ReactNode;
  /** The item that the add button appends. */
  newItem: () => T;
  /** The add button is disabled once the list holds this many items. */
  max?: number;
};

/** An editable list: one card per item with its removal button, then a button that adds an item last. */
export function CardList<T>({
  list,
  onChange,
  card,
  removeLabel,
  removeClassName,
  addLabel,
  newItem,
  max,
}: CardListProps<T>) {
  return (
    <>
      {list.map((item, index) => (
        <div className="slash-option" key={index}>
          {card(item, (changed) => onChange(replaceAt(list, index, changed)), index)}
          <button
            type="button"
            className={removeClassName ?? "text-button"}
            onClick={() => onChange(removeAt(list, index))}
          >
            {removeLabel}
          </button>
        </div>
      ))}
      <button
        type="button"
        className="secondary"
        disabled={max !== undefined && list.length >= max}
        onClick={() => onChange([...list, newItem()])}
      >
        {addLabel}
      </button>
    </>
  );
}
