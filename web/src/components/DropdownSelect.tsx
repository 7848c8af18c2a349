import {
  Children,
  isValidElement,
  useCallback,
  useEffect,
  useId,
  useLayoutEffect,
  useRef,
  useState,
  type CSSProperties,
  type KeyboardEvent as ReactKeyboardEvent,
  type ReactNode,
} from "react";
import { createPortal } from "react-dom";
import { Check, ChevronDown } from "lucide-react";
import { translate } from "../i18n/language";

export type SelectOption = { value: string; label: string; disabled: boolean };

export type SelectChange = { target: { value: string }; currentTarget: { value: string } };

export type DropdownSelectProps = {
  value?: string | number;
  defaultValue?: string | number;
  onChange?: (event: SelectChange) => void;
  children?: ReactNode;
  disabled?: boolean;
  id?: string;
  className?: string;
  /** Added to the list's classes (the bot picker widens its list in the narrow icon rail). */
  menuClassName?: string;
  style?: CSSProperties;
  "aria-label"?: string;
  "aria-labelledby"?: string;
  "aria-describedby"?: string;
  title?: string;
};

type ElementProps = { children?: ReactNode; disabled?: boolean; value?: unknown };

function textOf(node: ReactNode): string {
  if (typeof node === "string" || typeof node === "number") return String(node);
  if (Array.isArray(node)) return node.map(textOf).join("");
  if (isValidElement<ElementProps>(node)) return textOf(node.props.children);
  return "";
}

/** The options described by `option` children, walked in order through any grouping element. */
export function collectOptions(children: ReactNode, inheritedDisabled = false, out: SelectOption[] = []) {
  Children.forEach(children, (child) => {
    if (!isValidElement<ElementProps>(child)) return;
    const { props } = child;
    const disabled = inheritedDisabled || Boolean(props.disabled);
    if (child.type === "option") {
      const label = textOf(props.children);
      out.push({ value: props.value === undefined ? label : String(props.value), label, disabled });
    } else {
      collectOptions(props.children, disabled, out);
    }
  });
  return out;
}

export type MenuPlacement = { left: number; top: number; width: number; maxHeight: number };

const UNMEASURED: MenuPlacement = { left: 0, top: 0, width: 200, maxHeight: 260 };

/** Where the list goes: below the button when it fits, else above, always inside the viewport. */
export function placeMenu(
  rect: { top: number; bottom: number; left: number; width: number },
  optionCount: number,
  viewportWidth: number,
  viewportHeight: number,
): MenuPlacement {
  const roomBelow = viewportHeight - rect.bottom - 12;
  const roomAbove = rect.top - 12;
  const height = Math.min(280, Math.max(roomBelow, roomAbove), Math.max(44, 38 * optionCount + 12));
  return {
    left: Math.max(8, Math.min(rect.left, viewportWidth - rect.width - 8)),
    top: roomBelow >= height ? rect.bottom + 6 : Math.max(8, rect.top - height - 6),
    width: Math.min(viewportWidth - 16, rect.width),
    maxHeight: height,
  };
}

/** The next enabled index from `active` in steps of `step`, wrapping; `active` when none is enabled. */
export function stepIndex(options: SelectOption[], active: number, step: 1 | -1): number {
  const n = options.length;
  for (let k = 1; k <= n; k++) {
    const index = (((active + step * k) % n) + n) % n;
    if (!options[index].disabled) return index;
  }
  return active;
}

const TYPE_AHEAD_PAUSE_MS = 650;

export function DropdownSelect(props: DropdownSelectProps) {
  const options = collectOptions(props.children);
  const [ownValue, setOwnValue] = useState(() =>
    props.defaultValue !== undefined ? String(props.defaultValue) : (options[0]?.value ?? ""),
  );
  const current = props.value !== undefined ? String(props.value) : ownValue;
  const selectedIndex = options.findIndex((option) => option.value === current);
  const [open, setOpen] = useState(false);
  const [active, setActive] = useState(0);
  const [placement, setPlacement] = useState<MenuPlacement>(UNMEASURED);
  const buttonRef = useRef<HTMLButtonElement>(null);
  const listRef = useRef<HTMLDivElement>(null);
  const search = useRef({ text: "", timer: 0 as ReturnType<typeof setTimeout> | 0 });
  const listId = `select-${useId().replace(/[^a-zA-Z0-9]/g, "")}`;
  const optionId = (index: number) => `${listId}-${index}`;

  const isDisabled = () => Boolean(props.disabled) || Boolean(buttonRef.current?.matches(":disabled"));

  const openList = (activeIndex?: number) => {
    if (isDisabled()) return;
    if (activeIndex === undefined) {
      const matching = options.findIndex((option) => !option.disabled && option.value === current);
      const firstEnabled = options.findIndex((option) => !option.disabled);
      activeIndex = matching >= 0 ? matching : firstEnabled >= 0 ? firstEnabled : 0;
    }
    setActive(activeIndex);
    setOpen(true);
  };

  const choose = (index: number) => {
    const option = options[index];
    if (!option || option.disabled || isDisabled()) return;
    setOwnValue(option.value);
    props.onChange?.({ target: { value: option.value }, currentTarget: { value: option.value } });
    setOpen(false);
    buttonRef.current?.focus();
  };

  const typeAhead = (key: string) => {
    const state = search.current;
    state.text += key.toLowerCase();
    if (state.timer) clearTimeout(state.timer);
    state.timer = setTimeout(() => {
      state.text = "";
      state.timer = 0;
    }, TYPE_AHEAD_PAUSE_MS);
    const match = options.findIndex((option) => !option.disabled && option.label.toLowerCase().startsWith(state.text));
    if (match < 0) return;
    if (open) setActive(match);
    else openList(match);
  };

  const onKeyDown = (event: ReactKeyboardEvent<HTMLButtonElement>) => {
    const { key } = event;
    if (key === "Tab") {
      setOpen(false);
      return;
    }
    if (key === "Escape") {
      if (open) {
        event.preventDefault();
        event.stopPropagation();
        setOpen(false);
      }
      return;
    }
    if (["ArrowDown", "ArrowUp", "Home", "End", "Enter", " "].includes(key)) {
      event.preventDefault();
      if (!open) return openList();
      if (key === "ArrowDown") setActive((index) => stepIndex(options, index, 1));
      else if (key === "ArrowUp") setActive((index) => stepIndex(options, index, -1));
      else if (key === "Home")
        setActive(
          Math.max(
            0,
            options.findIndex((option) => !option.disabled),
          ),
        );
      else if (key === "End") {
        const last = options.findLastIndex((option) => !option.disabled);
        if (last >= 0) setActive(last);
      } else choose(active);
      return;
    }
    if (key.length === 1 && !event.ctrlKey && !event.metaKey) typeAhead(key);
  };

  const measure = useCallback(() => {
    const button = buttonRef.current;
    if (!button) return;
    setPlacement(placeMenu(button.getBoundingClientRect(), options.length, window.innerWidth, window.innerHeight));
  }, [options.length]);

  useLayoutEffect(() => {
    if (!open) return;
    measure();
    const onScroll = (event: Event) => {
      if (listRef.current && event.target instanceof Node && listRef.current.contains(event.target)) return;
      measure();
    };
    const onPointerDown = (event: PointerEvent) => {
      const target = event.target as Node;
      if (buttonRef.current?.contains(target) || listRef.current?.contains(target)) return;
      setOpen(false);
    };
    window.addEventListener("resize", measure);
    document.addEventListener("scroll", onScroll, true);
    document.addEventListener("pointerdown", onPointerDown);
    return () => {
      window.removeEventListener("resize", measure);
      document.removeEventListener("scroll", onScroll, true);
      document.removeEventListener("pointerdown", onPointerDown);
    };
  }, [open, measure]);

  useEffect(() => {
    if (!open) return;
    const element = document.getElementById(optionId(active));
    if (element && typeof element.scrollIntoView === "function") element.scrollIntoView({ block: "nearest" });
    // optionId only depends on listId, which never changes.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [open, active]);

  useEffect(() => {
    const state = search.current;
    return () => {
      if (state.timer) clearTimeout(state.timer);
    };
  }, []);

  const listLabel = props["aria-label"] || "Options";

  return (
    <>
      <button
        ref={buttonRef}
        type="button"
        id={props.id}
        className={props.className ? `vorlane-select ${props.className}` : "vorlane-select"}
        style={props.style}
        title={props.title}
        role="combobox"
        aria-label={props["aria-label"]}
        aria-labelledby={props["aria-labelledby"]}
        aria-describedby={props["aria-describedby"]}
        aria-expanded={open}
        aria-controls={listId}
        aria-haspopup="listbox"
        aria-activedescendant={open && options[active] ? optionId(active) : undefined}
        disabled={props.disabled}
        onClick={() => (open ? setOpen(false) : openList())}
        onKeyDown={onKeyDown}
        onBlur={(event) => {
          const next = event.relatedTarget;
          if (next instanceof Node && listRef.current?.contains(next)) return;
          setOpen(false);
        }}
      >
        <span>{selectedIndex >= 0 ? options[selectedIndex].label : translate("Sélectionner…")}</span>
        <ChevronDown size={15} aria-hidden="true" />
      </button>
      {open &&
        createPortal(
          <div
            ref={listRef}
            id={listId}
            className={props.menuClassName ? `vorlane-select-menu ${props.menuClassName}` : "vorlane-select-menu"}
            role="listbox"
            aria-label={listLabel}
            style={{
              position: "fixed",
              left: placement.left,
              top: placement.top,
              width: placement.width,
              maxHeight: placement.maxHeight,
            }}
            onMouseDown={(event) => event.preventDefault()}
          >
            {options.length === 0 ? (
              <div className="vorlane-select-empty">{translate("Aucune option disponible")}</div>
            ) : (
              options.map((option, index) => {
                const selected = option.value === current;
                const classes = ["vorlane-select-option"];
                if (index === active) classes.push("active");
                if (selected) classes.push("selected");
                return (
                  <div
                    key={index}
                    id={optionId(index)}
                    data-index={index}
                    role="option"
                    aria-selected={selected}
                    aria-disabled={option.disabled ? "true" : undefined}
                    className={classes.join(" ")}
                    onMouseMove={() => !option.disabled && index !== active && setActive(index)}
                    onClick={() => choose(index)}
                  >
                    <span>{option.label}</span>
                    {selected && <Check size={14} aria-hidden="true" />}
                  </div>
                );
              })
            )}
          </div>,
          document.body,
        )}
    </>
  );
}
