import { memo, useState } from "react";
import { Plus, ShieldCheck } from "lucide-react";
import { translate } from "../i18n/language";
import { BLOCK_DRAG_TYPE, BLOCK_PALETTE, searchPalette, type PaletteKind } from "./palette";

type BlockLibraryProps = { nodeCount: number; busy: boolean; onAdd: (kind: PaletteKind) => void };

/** The palette: a searchable list of block kinds, each added by a press or dragged onto the canvas. */
export const BlockLibrary = memo(function BlockLibrary({ nodeCount, busy, onAdd }: BlockLibraryProps) {
  const [search, setSearch] = useState("");
  return (
    <aside className="block-library">
      <div className="eyebrow">{translate("BIBLIOTHÈQUE")}</div>
      <h3>{translate("Construisez votre commande")}</h3>
      <p>{translate("Ajoutez un bloc, reliez ses sorties, puis sélectionnez-le pour le configurer.")}</p>
      <input
        type="search"
        aria-label={translate("Rechercher un bloc")}
        placeholder={translate("Rechercher un bloc…")}
        value={search}
        onChange={(event) => setSearch(event.target.value)}
      />
      {searchPalette(search).map((category) => (
        <section key={category.name}>
          <h4>{translate(category.name)}</h4>
          {category.kinds.map((kind) => {
            const look = BLOCK_PALETTE[kind];
            const Icon = look.icon;
            return (
              <button
                key={kind}
                type="button"
                draggable={!busy}
                disabled={busy}
                onClick={() => onAdd(kind)}
                onDragStart={(event) => {
                  event.dataTransfer.setData(BLOCK_DRAG_TYPE, kind);
                  event.dataTransfer.effectAllowed = "copy";
                }}
              >
                <Icon size={15} color={look.color} />
                <span>{translate(look.label)}</span>
                <Plus size={12} />
              </button>
            );
          })}
        </section>
      ))}
      <div className="vorlane-limit">
        <ShieldCheck size={16} />
        <strong>
          {nodeCount} {"blocs"}
        </strong>
        <small>
          {translate("Édition personnelle locale")}
          <br />
          {translate("Aucun script arbitraire")}
        </small>
      </div>
    </aside>
  );
});
