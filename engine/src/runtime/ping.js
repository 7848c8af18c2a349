// The /ping command: published on a server by the runtime action `publishPing`, it answers with the
// gateway latency and counts its runs.

import { GUILD_CONTEXT } from '../discord/commands/command-body.js';
import { refuse } from '../protocol/reply.js';

const PING_COMMAND = { name: 'ping', description: 'Affiche la latence du bot.', type: 1, contexts: [GUILD_CONTEXT] };

export function installPing({ runtime, store, log, changed }) {
  runtime.events.on('client', (client) => {
    client.on('interactionCreate', (interaction) => {
      if (!interaction.isChatInputCommand() || interaction.commandName !== 'ping') return;
      answerPing({ runtime, store, log, changed }, interaction);
    });
  });
}

export async function publishPing({ runtime, store, log, changed }, guildId) {
  const client = runtime.connectedClient();
  const guild = client.guilds.cache.get(guildId);
  if (!guild) refuse('Le bot n’est pas présent sur ce serveur.');
  try {
    await client.application.commands.create(PING_COMMAND, guildId);
  } catch (error) {
    log.error(`Publication de /ping impossible sur ${guild.name} : ${error.message}`);
    refuse(
      'Discord a refusé la publication de /ping. Vérifiez que le bot a été invité avec la permission des commandes.',
    );
  }
  store.recordPingPublication(runtime.applicationId, guildId);
  changed();
  log.info(`Commande /ping publiée sur ${guild.name}.`);
}

async function answerPing({ runtime, store, log, changed }, interaction) {
  const latency = runtime.latency();
  const text = latency === null ? 'Pong ! Latence en cours de mesure.' : `Pong ! Latence : ${latency} ms.`;
  try {
    await interaction.reply({ content: text });
    store.countPingRun(runtime.applicationId, interaction.guildId ?? '');
    changed();
    log.info(`/ping utilisé par ${interaction.user.username}.`);
  } catch (error) {
    log.failure('error', `Réponse à /ping impossible : ${error.message}`, error);
  }
}
