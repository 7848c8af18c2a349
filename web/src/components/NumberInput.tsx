import { useState, type InputHTMLAttributes } from "react";

type NumberInputProps = Omit<InputHTMLAttributes<HTMLInputElement>, "type" | "value" | "onChange"> & {
  value: number;
  /** Receives each number typed; an emptied field, or one holding no number yet ("-"), gives 0. */
  onChange: (value: number) => void;
};

/**
 * A number input that keeps what the user is typing: a lone "-" or an emptied field stays on screen
 * instead of being replaced by the stored number, so "-5" can be typed from the start. Such a field
 * holds no number, so it stores 0; once the field is left it shows the number stored.
 */
export function NumberInput({ value, onChange, onBlur, ...attributes }: NumberInputProps) {
  // The text on screen, for the value it was typed for; a value changed from outside shows itself.
  const [typed, setTyped] = useState({ value, text: String(value) });
  const text = typed.value === value ? typed.text : String(value);
  return (
    <input
      {...attributes}
      type="number"
      value={text}
      onChange={(event) => {
        const input = event.target;
        // A number still being typed ("-", "1e") reads as "": the browser keeps it on screen.
        const next = input.value === "" ? 0 : Number(input.value);
        setTyped({ value: next, text: input.value });
        if (next !== value) onChange(next);
      }}
      onBlur={(event) => {
        setTyped({ value, text: String(value) });
        onBlur?.(event);
      }}
    />
  );
}
