// Work of a stopped bot that resumes when a call it had already sent gets its answer, or a file it
// waited for is free, after the bot was started again: nothing of it decides or writes, and what
// Discord did for it is kept.

import assert from 'node:assert/strict';
import { DatabaseSync } from 'node:sqlite';
import { test } from 'node:test';
import { setTimeout as pause } from 'node:timers/promises';
import { ADMIN_ROLE, ANNOUNCES, GENERAL, MEMBER_ID } from './support/discord-guild.mjs';
import { command, connectedBot, message, publishCommand, ticketSettings, trigger } from './support/discord-bot.mjs';
import { modules } from './support/module-settings.mjs';

const OTHER_MEMBER = '400000000000000002';
const TARGET = '400000000000000055';
const MODERATE_MEMBERS = String(1n << 40n);

const buttonOf = (message) => message.components[0].components[0].custom_id;

async function stop(bot) {
  assert.equal((await bot.engine.request({ action: 'stop' })).data.status, 'stopped');
}

async function start(bot) {
  const { discord, engine } = bot;
  await engine.request({ action: 'start', token: discord.token, applicationId: discord.applicationId });
  await engine.waitForStatus((status) => status.status === 'connected');
}

/**
 * Lets the held calls be answered and waits until the engine has acted on their answers: the engine
 * reads an answer that reached it before the request line sent after it, and what an answer without
 * a body resumes runs to its end before the engine turns to that line.
 */
async function answerLate(bot, release) {
  await release();
  await bot.engine.request({ action: 'status' });
}

/** Asks with `ask` until `test` accepts the answer; answers it. */
async function until(ask, test) {
  for (;;) {
    const answer = await ask();
    if (test(answer)) return answer;
    await pause(20);
  }
}

/** Publishes the ticket panel; answers the function by which a member clicks it. */
async function ticketPanel(bot) {
  await bot.act('saveTickets', { config: ticketSettings });
  await bot.act('publishTicketPanel');
  const panel = bot.discord.messages.findLast((m) => m.channel_id === ANNOUNCES);
  return (memberId) =>
    bot.discord.click(buttonOf(panel), { member: { id: memberId, username: `m${memberId.slice(-2)}` } });
}

function readOnly(t, bot) {
  const db = new DatabaseSync(bot.engine.databasePath, { readOnly: true });
  t.after(() => db.close());
  return db;
}

test(
  'a panel click of the stopped bot answered after the restart closes no ticket of the bot running now',
  { timeout: 60_000 },
  async (t) => {
    const bot = await connectedBot(t);
    const { discord } = bot;
    const click = await ticketPanel(bot);
    const late = click(MEMBER_ID);
    const release = discord.holdRoute(new RegExp(`^/interactions/${late.id}/`));
    await late.callback;
    await stop(bot);
    await start(bot);

    click(OTHER_MEMBER);
    await discord.waitForMessage((m) => m.content.startsWith('Votre ticket est ouvert'));
    const [channel] = discord.channelsMade;
    const welcome = await discord.waitForMessage((m) => m.channel_id === channel.id);
    await answerLate(bot, release);

    assert.deepEqual(
      (await bot.act('listTickets')).map(({ channelId, ownerId, status }) => ({ channelId, ownerId, status })),
      [{ channelId: channel.id, ownerId: OTHER_MEMBER, status: 'open' }],
      'the late click opened nothing and closed nothing',
    );
    discord.click(buttonOf(welcome), { member: { id: OTHER_MEMBER } });
    const closed = await discord.waitForMessage((m) => m.content.endsWith('fermé.'));
    assert.equal(closed.content, 'Ticket fermé.');
    assert.equal(discord.channelsMade.length, 1);
  },
);

test(
  'a ticket whose channel came after the stop gets its welcome from the bot once it is back, and is usable',
  { timeout: 60_000 },
  async (t) => {
    // The channel's answer comes while the bot is stopped, or once it runs again; the bot running
    // then hears of the new channel before that answer or after it.
    const cases = [
      { answeredWhileStopped: true },
      { answeredWhileStopped: false, channelEventsFirst: false },
      { answeredWhileStopped: false, channelEventsFirst: true },
    ];
    for (const { answeredWhileStopped, channelEventsFirst = false } of cases) {
      const bot = await connectedBot(t);
      const { discord } = bot;
      discord.channelEventsFirst = channelEventsFirst;
      const click = await ticketPanel(bot);
      const release = discord.holdRoute(/^\/guilds\/\d+\/channels$/);
      click(MEMBER_ID);
      await discord.waitForRequest((r) => r.method === 'POST' && r.path.endsWith('/channels'));
      await stop(bot);
      if (answeredWhileStopped) await answerLate(bot, release);
      await start(bot);
      if (!answeredWhileStopped) await answerLate(bot, release);

      const [channel] = discord.channelsMade;
      const welcome = await discord.waitForMessage((m) => m.channel_id === channel.id);
      assert.equal(welcome.content, `<@${MEMBER_ID}> Bienvenue.`);
      assert.equal(welcome.components[0].components[0].label, 'Fermer le ticket');
      const [ticket] = await until(
        () => bot.act('listTickets'),
        ([ticket]) => ticket.status !== 'creating',
      );
      assert.deepEqual([ticket.channelId, ticket.status], [channel.id, 'open']);

      discord.click(buttonOf(welcome));
      await discord.waitForMessage((m) => m.content === 'Ticket fermé.');
      click(MEMBER_ID);
      await discord.waitForMessage((m) => m.content.startsWith('Votre ticket est ouvert'));
      assert.equal(
        discord.messages.filter((m) => m.channel_id === channel.id && m.content.endsWith('Bienvenue.')).length,
        1,
        'one welcome',
      );
    }
  },
);

test(
  'a ticket closed by an answer that came after the stop gets its notice from the bot once it is back, and can be reopened there',
  { timeout: 60_000 },
  async (t) => {
    // The answer to the close comes while the bot is stopped, or once it runs again.
    for (const answeredWhileStopped of [true, false]) {
      const bot = await connectedBot(t);
      const { discord } = bot;
      const click = await ticketPanel(bot);
      click(MEMBER_ID);
      const [channel] = await until(
        async () => discord.channelsMade,
        (made) => made.length > 0,
      );
      const welcome = await discord.waitForMessage((m) => m.channel_id === channel.id);
      const release = discord.holdRoute(/^\/channels\/\d+\/permissions\//);
      discord.click(buttonOf(welcome));
      await discord.waitForRequest((r) => r.method === 'PUT' && r.path.includes('/permissions/'));
      await stop(bot);
      if (answeredWhileStopped) await answerLate(bot, release);
      await start(bot);
      if (!answeredWhileStopped) await answerLate(bot, release);

      const isNotice = (m) => m.channel_id === channel.id && m.content.startsWith('Ticket fermé');
      const notice = await discord.waitForMessage(isNotice);
      assert.equal(notice.content, `Ticket fermé par <@${MEMBER_ID}>. Seule l’équipe support peut le réouvrir.`);
      assert.equal(notice.components[0].components[0].label, 'Réouvrir le ticket');
      assert.equal((await bot.act('listTickets'))[0].status, 'closed');
      discord.click(buttonOf(notice), { member: { id: OTHER_MEMBER, roles: [ADMIN_ROLE] } });
      await discord.waitForMessage((m) => m.content === 'Ticket réouvert.');
      assert.equal((await bot.act('listTickets'))[0].status, 'open');
      assert.equal(discord.messages.filter(isNotice).length, 1, 'one notice');
    }
  },
);

test(
  'a warning, its removal and a /ping run answered after the stop change nothing once the bot runs again',
  { timeout: 60_000 },
  async (t) => {
    const moderator = { roles: [ADMIN_ROLE], permissions: MODERATE_MEMBERS };
    const target = { id: TARGET, username: 'fautif' };
    const moderation = (name, options) => (bot) =>
      bot.discord.slash('vorlane-mod', {
        options: [{ type: 1, name, options: [{ type: 6, name: 'membre', value: TARGET }, ...options] }],
        members: [target],
        member: moderator,
      });
    const warn = moderation('warn', [{ type: 3, name: 'raison', value: 'Spam' }]);
    const warningsOf = (db) =>
      db
        .prepare('SELECT id FROM moderation_warnings')
        .all()
        .map((row) => row.id);
    const enableModeration = async (bot) => {
      await bot.act('saveModules', { config: modules({ moderation: { enabled: true } }) });
      await bot.act('publishModeration');
    };
    const cases = [
      {
        name: 'warn',
        prepare: enableModeration,
        late: warn,
        check: async (bot, db) => {
          assert.deepEqual(warningsOf(db), [], 'no warning stored after the stop');
          warn(bot);
          await bot.discord.waitForMessage((m) => m.content === `Avertissement n°1 donné à <@${TARGET}>.`);
        },
      },
      {
        name: 'unwarn',
        prepare: async (bot) => {
          await enableModeration(bot);
          warn(bot);
          await bot.discord.waitForMessage((m) => m.content === `Avertissement n°1 donné à <@${TARGET}>.`);
        },
        late: moderation('unwarn', [{ type: 4, name: 'numero', value: 1 }]),
        check: async (bot, db) => assert.deepEqual(warningsOf(db), [1], 'the warning is still there'),
      },
      {
        name: '/ping',
        prepare: async (bot) =>
          assert.equal((await bot.engine.request({ action: 'publishPing', guildId: bot.discord.guild.id })).ok, true),
        late: (bot) => bot.discord.slash('ping'),
        check: async (bot) => assert.equal((await bot.engine.request({ action: 'status' })).data.pingCount, 0),
      },
    ];
    for (const { name, prepare, late, check } of cases) {
      const bot = await connectedBot(t);
      await prepare(bot);
      const interaction = late(bot);
      const release = bot.discord.holdRoute(new RegExp(`^/interactions/${interaction.id}/`));
      await interaction.callback;
      await stop(bot);
      await start(bot);
      await answerLate(bot, release);
      await check(bot, readOnly(t, bot));
      const { logs } = (await bot.engine.request({ action: 'status' })).data;
      assert.deepEqual(
        logs.filter((entry) => entry.level === 'error'),
        [],
        name,
      );
    }
  },
);

test(
  'a due schedule goes out after a restart while the stopped bot still waits for its own send, whose outcome is kept',
  { timeout: 60_000 },
  async (t) => {
    const bot = await connectedBot(t);
    const { discord } = bot;
    const schedule = (name, channelId, text) => ({
      name,
      channelId,
      text,
      nextAt: new Date(Date.now() - 1000).toISOString(),
      intervalMinutes: 0,
      enabled: true,
    });
    const release = discord.holdRoute(new RegExp(`^/channels/${GENERAL}/messages$`));
    await bot.act('saveSchedule', { schedule: schedule('Avant', GENERAL, 'Avant l’arrêt') });
    const held = await discord.waitForRequest((r) => r.method === 'POST' && r.path.endsWith(`/${GENERAL}/messages`));
    await stop(bot);
    await start(bot);

    await bot.act('saveSchedule', { schedule: schedule('Après', ANNOUNCES, 'Après le redémarrage') });
    await discord.waitForMessage((m) => m.content === 'Après le redémarrage');
    assert.equal(held.abandoned, undefined, 'the stopped bot was still waiting for its send');

    await release();
    const attempts = await until(
      () => bot.act('listSchedules'),
      (items) => items.every((item) => item.lastStatus !== 'Envoi en cours…'),
    );
    const statuses = Object.fromEntries(attempts.map((item) => [item.name, item.lastStatus]));
    assert.match(statuses.Avant, /^Envoyé le /, 'Discord posted it: the schedule says so');
    assert.match(statuses.Après, /^Envoyé le /);
  },
);

test(
  'a run of the stopped bot that waited for its connected base writes nothing there once the base is free',
  { timeout: 60_000 },
  async (t) => {
    const bot = await connectedBot(t);
    const { discord } = bot;
    const add = { kind: 'database', data: { key: 'c', scope: 'server', operation: 'add', value: '1', result: 'n' } };
    await publishCommand(bot, command('compter', trigger(), [message('Je compte.'), add, message('Compté : {var:n}')]));
    const { path } = await bot.act('connectDatabase', { mode: 'managed' });
    // Another program holds the base while the run gets to its write.
    const other = new DatabaseSync(path, { timeout: 0 });
    t.after(() => other.close());
    other.exec('BEGIN IMMEDIATE');
    discord.slash('compter');
    await discord.waitForMessage((m) => m.content === 'Je compte.');
    await bot.engine.request({ action: 'status' });
    await stop(bot);
    other.exec('COMMIT');
    await start(bot);

    discord.slash('compter', { member: { id: OTHER_MEMBER } });
    await discord.waitForMessage((m) => m.content.startsWith('Compté'));
    assert.deepEqual(
      discord.messages.filter((m) => m.content.startsWith('Compté')).map((m) => m.content),
      ['Compté : 1'],
      'the stopped run neither counted nor answered',
    );
    const { logs } = (await bot.engine.request({ action: 'status' })).data;
    assert.deepEqual(
      logs.filter((entry) => entry.level === 'error'),
      [],
    );
  },
);
