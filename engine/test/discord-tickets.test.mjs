import assert from 'node:assert/strict';
import { test } from 'node:test';
import { ADMIN_ROLE, ANNOUNCES, CATEGORY, GUILD_ID, MEMBER_ID } from './support/discord-guild.mjs';
import { connectedBot } from './support/discord-bot.mjs';
import { EngineProcess } from './support/engine-process.mjs';

const VIEW = 1n << 10n;
const SEND = 1n << 11n;

const settings = {
  enabled: true,
  panelChannelId: ANNOUNCES,
  categoryId: CATEGORY,
  supportRoleIds: [ADMIN_ROLE],
  title: 'Contacter le support',
  text: 'Ouvrez un ticket privé avec notre équipe.',
  buttonLabel: 'Ouvrir un ticket',
  welcome: 'Bienvenue dans votre ticket.',
  maxOpenPerMember: 1,
};

const buttonOf = (message) => message.components[0].components[0].custom_id;

test(
  'a ticket opens in a private channel, is refused over the limit, closes and reopens',
  { timeout: 30_000 },
  async (t) => {
    const bot = await connectedBot(t);
    const { discord } = bot;
    assert.deepEqual(await bot.ask('publishTicketPanel'), {
      ok: false,
      error: 'Enregistrez les réglages des tickets avant de publier le panneau.',
    });
    await bot.act('saveTickets', { config: settings });
    await bot.act('publishTicketPanel');
    await bot.act('publishTicketPanel');
    const [oldPanel, panel] = discord.messages.filter((m) => m.channel_id === ANNOUNCES);
    assert.equal(panel.components[0].components[0].label, 'Ouvrir un ticket');
    const refusedPanel = await discord.click(buttonOf(oldPanel)).callback;
    assert.equal(
      refusedPanel.body.data.content,
      'Ce panneau de tickets a été remplacé. Utilisez le panneau le plus récent.',
    );

    discord.click(buttonOf(panel));
    const opened = await discord.waitForMessage((m) => m.content.startsWith('Votre ticket est ouvert'));
    const [channel] = discord.channelsMade;
    assert.equal(opened.content, `Votre ticket est ouvert : <#${channel.id}>`);
    assert.equal(channel.parent_id, CATEGORY);
    const overwrite = (id) => channel.permission_overwrites.find((o) => o.id === id);
    assert.ok((BigInt(overwrite(GUILD_ID).deny) & VIEW) === VIEW, 'hidden from everyone');
    for (const id of [MEMBER_ID, ADMIN_ROLE])
      assert.ok((BigInt(overwrite(id).allow) & (VIEW | SEND)) === (VIEW | SEND), id);
    const welcome = await discord.waitForMessage((m) => m.channel_id === channel.id);
    assert.equal(welcome.content, `<@${MEMBER_ID}> Bienvenue dans votre ticket.`);
    const [ticket] = await bot.act('listTickets');
    assert.deepEqual(ticket, { id: ticket.id, channelId: channel.id, ownerId: MEMBER_ID, status: 'open' });

    discord.click(buttonOf(panel));
    await discord.waitForMessage(
      (m) => m.content === 'Vous avez déjà 1 ticket(s) ouvert(s) : fermez-en un avant d’en ouvrir un autre.',
    );
    assert.equal(discord.channelsMade.length, 1);

    const permissionOf = (request) => ({
      allow: BigInt(request.body.allow) & SEND,
      deny: BigInt(request.body.deny) & SEND,
    });
    const permissionRoute = `/api/v10/channels/${channel.id}/permissions/${MEMBER_ID}`;
    discord.click(buttonOf(welcome));
    const closed = await discord.waitForMessage(
      (m) => m.content === `Ticket fermé par <@${MEMBER_ID}>. Seule l’équipe support peut le réouvrir.`,
    );
    assert.deepEqual(permissionOf(discord.requests.findLast((r) => r.path === permissionRoute)), {
      allow: 0n,
      deny: SEND,
    });
    assert.equal((await bot.act('listTickets'))[0].status, 'closed');

    discord.click(buttonOf(closed));
    await discord.waitForMessage((m) => m.content === 'Seule l’équipe support peut réouvrir un ticket.');
    await bot.act('changeTicket', { id: ticket.id, operation: 'reopen' });
    assert.deepEqual(permissionOf(discord.requests.findLast((r) => r.path === permissionRoute)), {
      allow: SEND,
      deny: 0n,
    });
    assert.equal((await bot.act('listTickets'))[0].status, 'open');
    assert.deepEqual(await bot.ask('changeTicket', { id: ticket.id, operation: 'reopen' }), {
      ok: false,
      error: 'Ce ticket est déjà ouvert.',
    });
    await bot.act('changeTicket', { id: ticket.id, operation: 'close' });
    assert.equal((await bot.act('listTickets'))[0].status, 'closed');
  },
);

test(
  'a ticket whose channel never came because the engine was killed is released by the next engine',
  { timeout: 30_000 },
  async (t) => {
    const bot = await connectedBot(t);
    const { discord } = bot;
    await bot.act('saveTickets', { config: settings });
    await bot.act('publishTicketPanel');
    const panel = discord.messages.findLast((m) => m.channel_id === ANNOUNCES);
    discord.silentRoutes.push(/^\/guilds\/\d+\/channels$/);
    discord.click(buttonOf(panel));
    await discord.waitForRequest((r) => r.method === 'POST' && r.path.endsWith('/channels'));
    assert.equal((await bot.act('listTickets'))[0].status, 'creating');
    bot.engine.child.kill('SIGKILL');
    await bot.engine.exited;

    discord.silentRoutes.length = 0;
    const next = EngineProcess.launch(t, { dataFolder: bot.engine.dataFolder, environment: discord.environment() });
    await next.request({
      action: 'start',
      token: discord.token,
      applicationId: discord.applicationId,
      memberEvents: false,
    });
    const { logs } = await next.waitForStatus(
      (s) => s.status === 'connected' && s.logs.some((l) => l.level === 'warn'),
    );
    assert.equal(
      logs.find((l) => l.level === 'warn').message,
      '1 ticket(s) laissé(s) en cours de création à l’arrêt du moteur : réservation(s) libérée(s).',
    );
    assert.deepEqual(await next.result({ action: 'listTickets', guildId: GUILD_ID }), []);
    discord.click(buttonOf(panel));
    await discord.waitForMessage((m) => m.content.startsWith('Votre ticket est ouvert'));
  },
);
