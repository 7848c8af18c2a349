import type { ReactNode } from "react";
import { EMBED_TITLE_MAX_LENGTH, MESSAGE_MAX_LENGTH, type GuildData, type MessageModule } from "@vorlane/model";
import { ChannelField, CheckboxLine, ColourField, ModulePanel, TextField } from "./fields";

/** The welcome or departure message: channel, text, embed presentation and an unresolved preview. */
export function MessagePanel(props: {
  title: string;
  icon: ReactNode;
  description: string;
  guild: GuildData;
  module: MessageModule;
  onChange: (module: MessageModule) => void;
}) {
  const { module, onChange } = props;
  const edit = (change: Partial<MessageModule>) => onChange({ ...module, ...change });
  return (
    <ModulePanel
      title={props.title}
      icon={props.icon}
      enabled={module.enabled}
      toggle={() => edit({ enabled: !module.enabled })}
    >
      <p className="muted">{props.description}</p>
      <ChannelField guild={props.guild} value={module.channelId} onChange={(channelId) => edit({ channelId })} />
      <TextField
        label="Message"
        rows={3}
        maxLength={MESSAGE_MAX_LENGTH}
        value={module.text}
        help="Variables : {user}, {username}, {server}, {count}. Les mentions restent silencieuses."
        onChange={(text) => edit({ text })}
      />
      <CheckboxLine label="Présenter sous forme d’embed" checked={module.embed} onChange={(embed) => edit({ embed })} />
      {module.embed && (
        <div className="module-inline">
          <TextField
            label="Titre"
            maxLength={EMBED_TITLE_MAX_LENGTH}
            value={module.title}
            onChange={(title) => edit({ title })}
          />
          <ColourField value={module.color} onChange={(color) => edit({ color })} />
        </div>
      )}
      <div className="discord-preview" style={{ borderLeftColor: module.color }}>
        <small>APERÇU DU MESSAGE · VARIABLES NON RÉSOLUES</small>
        {module.embed && <strong>{module.title}</strong>}
        <p>{module.text}</p>
      </div>
    </ModulePanel>
  );
}
