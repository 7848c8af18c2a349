import { useState } from "react";
import { translate } from "../i18n/language";

export type ChecklistItem = { id: string; name: string; disabled?: boolean };

export type ResourceChecklistProps = {
  label: string;
  items: ChecklistItem[];
  values: string[];
  onChange: (values: string[]) => void;
  allLabel: string;
};

/** A searchable multi-select of channels or roles; an empty selection means no restriction. */
export function ResourceChecklist({ label, items, values, onChange, allLabel }: ResourceChecklistProps) {
  const [search, setSearch] = useState("");
  const needle = search.toLowerCase();
  const known = new Set(items.map((item) => item.id));
  const nothingSelected = values.length === 0;
  const toggle = (id: string, checked: boolean) =>
    onChange(checked ? [...values, id] : values.filter((value) => value !== id));

  return (
    <div className="resource-checklist" role="group" aria-label={label}>
      <strong>{label}</strong>
      <input
        type="search"
        aria-label={`Rechercher : ${label}`}
        placeholder={translate("Rechercher…")}
        value={search}
        onChange={(event) => setSearch(event.target.value)}
      />
      <button type="button" className="text-button" aria-pressed={nothingSelected} onClick={() => onChange([])}>
        {nothingSelected ? `${allLabel} ✓` : allLabel}
      </button>
      <div className="checklist-items">
        {items
          .filter((item) => item.name.toLowerCase().includes(needle))
          .map((item) => {
            const checked = values.includes(item.id);
            return (
              <label key={item.id} className="checkbox-line">
                <input
                  type="checkbox"
                  checked={checked}
                  disabled={Boolean(item.disabled) && !checked}
                  onChange={(event) => toggle(item.id, event.target.checked)}
                />
                {item.name}
              </label>
            );
          })}
        {values
          .filter((id) => !known.has(id))
          .map((id) => (
            <label key={`missing-${id}`} className="checkbox-line">
              <input type="checkbox" checked onChange={() => toggle(id, false)} />
              {translate("Indisponible · ")}
              {id}
            </label>
          ))}
        {items.length === 0 && <small>{translate("Connectez le bot pour charger les ressources du serveur.")}</small>}
      </div>
      <small>
        {values.length > 0 ? `${values.length} sélection(s)` : translate("Aucune restriction supplémentaire")}
      </small>
    </div>
  );
}
