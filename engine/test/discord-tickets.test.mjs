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

/** Publishes the panel and opens a ticket as the member; answers the panel, the ticket and its channel's first message. */
async function openedTicket(bot) {
  const { discord } = bot;
  await bot.act('saveTickets', { config: settings });
  await bot.act('publishTicketPanel');
  const panel = discord.messages.findLast((m) => m.channel_id === ANNOUNCES);
  discord.click(buttonOf(panel));
  const opened = await discord.waitForMessage((m) => m.content.startsWith('Votre ticket est ouvert'));
  const [ticket] = (await bot.act('listTickets')).filter((r) => opened.content.includes(r.channelId));
  const welcome = await discord.waitForMessage((m) => m.channel_id === ticket.channelId);
  return { panel, ticket, welcome };
}

test(
  'two requests that change a ticket at once change it once: one notice, the second told its state',
  { timeout: 30_000 },
  async (t) => {
    const bot = await connectedBot(t);
    const { discord } = bot;
    const { ticket, welcome } = await openedTicket(bot);
    const support = { id: '400000000000000056', roles: [ADMIN_ROLE] };
    const closeButton = buttonOf(welcome);
    const reopenButton = `vorlane:ticket:reopen:${ticket.id}`;
    // Each request: how it is sent, and what it is answered (null: what its success answers).
    const click = (customId, member) => async () => {
      const { token } = discord.click(customId, { member });
      const answer = await discord.waitForMessage((m) => m.id === discord.interactions.get(token).original?.id);
      return answer.content;
    };
    const desktop = (operation) => async () => {
      const reply = await bot.ask('changeTicket', { id: ticket.id, operation });
      return reply.ok ? 'ok' : reply.error;
    };
    const steps = [
      {
        requests: [click(closeButton), click(closeButton)],
        done: ['Ticket fermé.'],
        refused: 'Ce ticket est déjà fermé.',
      },
      {
        requests: [click(reopenButton, support), desktop('reopen')],
        done: ['Ticket réouvert.', 'ok'],
        refused: 'Ce ticket est déjà ouvert.',
        status: 'open',
      },
      {
        requests: [click(closeButton), desktop('close')],
        done: ['Ticket fermé.', 'ok'],
        refused: 'Ce ticket est déjà fermé.',
      },
      // Discord refuses the first change: the ticket keeps its state and the second request changes it.
      {
        requests: [click(reopenButton, support), desktop('reopen')],
        done: ['Ticket réouvert.', 'ok'],
        refused: 'Le bot n’a pas les permissions Discord nécessaires pour cette action.',
        status: 'open',
        discordRefuses: true,
      },
    ];
    const notices = () =>
      discord.messages.filter((m) => m.channel_id === ticket.channelId && m.content.startsWith('Ticket '));
    const permissions = /^\/channels\/\d+\/permissions\//;
    for (const [index, { requests, done, refused, status = 'closed', discordRefuses }] of steps.entries()) {
      const before = notices().length;
      // Otherwise the first change waits a second behind a rate limit on the channel's permissions.
      if (discordRefuses)
        discord.refuseOnce(permissions, { status: 403, body: { message: 'Missing Permissions', code: 50013 } });
      else discord.rateLimitOnce(permissions);
      const answers = await Promise.all(requests.map((request) => request()));
      assert.equal(answers.filter((answer) => answer === refused).length, 1, `step ${index}: ${answers}`);
      assert.ok(
        answers.every((answer) => answer === refused || done.includes(answer)),
        `step ${index}: ${answers}`,
      );
      assert.equal(notices().length - before, 1, `step ${index}: one notice`);
      assert.equal((await bot.act('listTickets'))[0].status, status);
    }
  },
);

test(
  'a ticket whose channel is deleted on Discord, seen or missed by the bot, is closed and frees its owner',
  { timeout: 30_000 },
  async (t) => {
    const bot = await connectedBot(t);
    const { discord, engine } = bot;
    const start = { action: 'start', token: discord.token, applicationId: discord.applicationId, memberEvents: false };
    const statusOf = async (id) => (await bot.act('listTickets')).find((r) => r.id === id).status;
    const CLOSED = 'Ticket fermé sur Serveur de test : son salon a été supprimé.';
    const closings = (logs) => logs.filter((entry) => entry.message === CLOSED).length;
    const cases = [
      { name: 'deleted while the bot is connected', deleted: async (channelId) => discord.channelDeleted(channelId) },
      {
        name: 'deleted while the bot is stopped',
        deleted: async (channelId) => {
          await engine.request({ action: 'stop' });
          discord.channelDeleted(channelId);
          await engine.request(start);
        },
      },
      {
        name: 'deleted while the server is unavailable to the bot',
        deleted: async (channelId) => {
          const back = discord.serverOutage();
          discord.channelDeleted(channelId);
          back();
        },
      },
      {
        name: 'deleted while the bot is out of the server, before it is invited back',
        deleted: async (channelId) => {
          const invited = discord.botRemoved();
          discord.channelDeleted(channelId);
          invited();
        },
      },
    ];
    let { panel, ticket } = await openedTicket(bot);
    for (const [index, { name, deleted }] of cases.entries()) {
      await deleted(ticket.channelId);
      // Closed as soon as the bot learns of it, before anything asks for the ticket.
      await engine.waitForStatus((status) => status.status === 'connected' && closings(status.logs) === index + 1);
      assert.equal(await statusOf(ticket.id), 'closed', name);
      const made = discord.channelsMade.length;
      discord.click(buttonOf(panel));
      await discord.waitForMessage(
        (m) => m.content === `Votre ticket est ouvert : <#${discord.channelsMade[made]?.id}>`,
      );
      ticket = (await bot.act('listTickets')).find((r) => r.channelId === discord.channelsMade[made].id);
      assert.equal(ticket.status, 'open', name);
    }
  },
);
