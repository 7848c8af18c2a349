import { DropdownSelect } from "./DropdownSelect";

type Named = { id: string; name: string };

/** A choice of one of the bot's servers, after a first option with the empty value. */
export function GuildSelect(props: {
  label: string;
  placeholder: string;
  guilds: readonly Named[] | undefined;
  value: string;
  disabled?: boolean;
  onChange: (id: string) => void;
}) {
  return (
    <DropdownSelect
      aria-label={props.label}
      value={props.value}
      disabled={props.disabled}
      onChange={(event) => props.onChange(event.target.value)}
    >
      <option value="">{props.placeholder}</option>
      {(props.guilds ?? []).map((guild) => (
        <option key={guild.id} value={guild.id}>
          {guild.name}
        </option>
      ))}
    </DropdownSelect>
  );
}

/** A choice of one of a server's channels, shown as "#name", after a first option with the empty value. */
export function ChannelSelect(props: {
  label: string;
  placeholder: string;
  channels: readonly Named[] | undefined;
  value: string;
  onChange: (id: string) => void;
}) {
  return (
    <DropdownSelect
      aria-label={props.label}
      value={props.value}
      onChange={(event) => props.onChange(event.target.value)}
    >
      <option value="">{props.placeholder}</option>
      {(props.channels ?? []).map((channel) => (
        <option key={channel.id} value={channel.id}>
          #{channel.name}
        </option>
      ))}
    </DropdownSelect>
  );
}
