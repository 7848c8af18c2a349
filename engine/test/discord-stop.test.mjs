import assert from 'node:assert/strict';
import { DatabaseSync } from 'node:sqlite';
import { setTimeout as pause } from 'node:timers/promises';
import { test } from 'node:test';
import { ANNOUNCES, GENERAL, MEMBER_ROLE } from './support/discord-guild.mjs';
import { command, connectedBot, message, publishCommand, ticketSettings, trigger } from './support/discord-bot.mjs';
import { modules } from './support/module-settings.mjs';

const ACTOR = '400000000000000066';
const WITNESS = '400000000000000067';
const TOO_MANY_RUNS = 'Trop de commandes sont en cours d’exécution. Réessayez dans un instant.';

async function restart(bot, { memberEvents = false } = {}) {
  await bot.engine.request({ action: 'stop' });
  const { discord } = bot;
  await bot.engine.request({
    action: 'start',
    token: discord.token,
    applicationId: discord.applicationId,
    memberEvents,
  });
  await bot.engine.waitForStatus((status) => status.status === 'connected');
}

test(
  'once a stop has answered, nothing the bot had queued reaches Discord: welcomes behind a rate limit, role edits of a flood of joins, and none after a restart',
  { timeout: 60_000 },
  async (t) => {
    const bot = await connectedBot(t, { memberEvents: true });
    const { discord, engine } = bot;
    await bot.act('saveModules', {
      config: modules({
        welcome: { enabled: true, channelId: GENERAL, text: 'Bienvenue {username}' },
        autorole: { enabled: true, roleId: MEMBER_ROLE, roleIds: [MEMBER_ROLE] },
      }),
    });
    const retryAfter = 2;
    const welcomes = new RegExp(`^/channels/${GENERAL}/messages$`);
    discord.rateLimitOnce(welcomes, retryAfter);
    for (let i = 0; i < 200; i += 1)
      discord.memberJoins({ id: String(400000000000001000n + BigInt(i)), username: `n${i}` });
    await discord.waitForRequest((r) => r.method === 'POST' && r.path === `/api/v10/channels/${GENERAL}/messages`);
    await discord.waitForRequest((r) => r.method === 'PUT' && r.path.includes('/members/'));

    assert.equal((await engine.request({ action: 'stop' })).data.status, 'stopped');
    const answeredAt = discord.requests.length;
    await restart(bot, { memberEvents: true });
    // The bot started again waits as long behind the same limit, from later on: once its welcome is
    // out, every call that the stopped bot had queued behind the limit would have left too.
    discord.rateLimitOnce(welcomes, retryAfter);
    discord.memberJoins({ id: WITNESS, username: 'témoin' });
    await discord.waitForMessage((m) => m.content === 'Bienvenue témoin');
    const ofTheStoppedBot = (r) => !r.path.includes(WITNESS) && r.body?.content !== 'Bienvenue témoin';
    const late = discord.requests
      .slice(answeredAt)
      .filter((r) => (r.path.includes('/messages') || r.path.includes('/members/')) && ofTheStoppedBot(r));
    assert.deepEqual(late, [], 'nothing after the stop, nor once the bot runs again');
    const { logs } = (await engine.request({ action: 'status' })).data;
    assert.deepEqual(
      logs.filter((entry) => entry.level === 'error').map((entry) => entry.message),
      [],
      'what the stop left undone is no failure to log',
    );
  },
);

test(
  'a stop ends the runs waiting for an answer: the bot started again runs a command and a due one-time scheduled command',
  { timeout: 60_000 },
  async (t) => {
    const bot = await connectedBot(t);
    const { discord } = bot;
    discord.knownMembers.set(ACTOR, { username: 'planifie', roles: [] });
    const question = { kind: 'button', data: { text: 'On continue ?', label: 'Oui' } };
    await publishCommand(bot, command('attente', trigger(), [question, message('Suite')]));
    await publishCommand(bot, command('bonjour', trigger(), [message('Bonjour {username}')]));
    const announce = await publishCommand(bot, command('annonce', trigger(), [message('Annonce planifiée')]));

    for (let run = 0; run < 8; run += 1) discord.slash('attente', { member: { id: `40000000000000020${run}` } });
    while (discord.messages.filter((m) => m.content === 'On continue ?').length < 8) await pause(20);
    assert.deepEqual(await answerOf(discord.slash('bonjour')), { type: 4, content: TOO_MANY_RUNS });

    await restart(bot);
    assert.deepEqual(await answerOf(discord.slash('bonjour')), { type: 5, content: undefined });
    await discord.waitForMessage((m) => m.content === 'Bonjour membre');

    const due = new Date(Date.now() - 1000).toISOString();
    const schedule = {
      name: 'Une fois',
      channelId: GENERAL,
      text: 'Annonce',
      intervalMinutes: 0,
      enabled: true,
      kind: 'workflow',
      workflowId: announce.id,
      parameters: {},
      actorId: ACTOR,
      nextAt: due,
    };
    await bot.act('saveSchedule', { schedule });
    await discord.waitForMessage((m) => m.content === 'Annonce planifiée');
    for (;;) {
      const { lastStatus } = (await bot.act('listSchedules')).find((item) => item.name === 'Une fois');
      if (lastStatus && lastStatus !== 'Envoi en cours…') {
        assert.match(lastStatus, /^Commande exécutée le /);
        break;
      }
      await pause(25);
    }
    assert.ok(!discord.messages.some((m) => m.content === 'Suite'), 'the runs ended by the stop never went on');
    const { logs } = (await bot.engine.request({ action: 'status' })).data;
    assert.deepEqual(
      logs.filter((entry) => entry.level === 'error').map((entry) => entry.message),
      [],
      'a stop is no failure of the runs it ends',
    );
  },
);

test(
  'a stop is no failure of a run it ends while the run looks a channel up, and a real failure of the bot started again is logged',
  { timeout: 60_000 },
  async (t) => {
    const bot = await connectedBot(t);
    const { discord } = bot;
    // A channel that the bot's cache does not hold: the run asks Discord for it.
    const UNKNOWN = '300000000000000099';
    await publishCommand(
      bot,
      command('ecrire', trigger(), [{ kind: 'sendChannel', data: { channelId: UNKNOWN, text: 'Ici' } }]),
    );
    const lookup = new RegExp(`^/channels/${UNKNOWN}$`);
    discord.rateLimitOnce(lookup, 2);
    discord.slash('ecrire');
    await discord.waitForRequest((r) => r.method === 'GET' && r.path.endsWith(`/channels/${UNKNOWN}`));
    await restart(bot);
    // The bot started again waits as long behind the same limit, from later on: once its answer is
    // out, the stopped bot's lookup has ended too.
    discord.rateLimitOnce(lookup, 2);
    discord.slash('ecrire');
    await discord.waitForMessage((m) => m.content === '❌ Salon introuvable sur ce serveur.');
    const { logs } = (await bot.engine.request({ action: 'status' })).data;
    assert.deepEqual(
      logs.filter((entry) => entry.level === 'error').map((entry) => entry.message),
      ['/ecrire : Salon introuvable sur ce serveur.'],
    );
  },
);

test(
  'a call that had reached Discord when the stop came keeps its outcome: the ticket that Discord closed is stored closed, and nothing more leaves',
  { timeout: 60_000 },
  async (t) => {
    const bot = await connectedBot(t);
    const { discord, engine } = bot;
    await bot.act('saveTickets', { config: ticketSettings });
    await bot.act('publishTicketPanel');
    const panel = discord.messages.find((m) => m.channel_id === ANNOUNCES);
    discord.click(panel.components[0].components[0].custom_id);
    const welcome = await discord.waitForMessage((m) => m.content.endsWith('Bienvenue.'));

    const release = discord.holdRoute(/^\/channels\/\d+\/permissions\//);
    discord.click(welcome.components[0].components[0].custom_id);
    await discord.waitForRequest(
      (r) => r.method === 'PUT' && r.path.includes(`/channels/${welcome.channel_id}/permissions/`),
    );
    assert.equal((await engine.request({ action: 'stop' })).data.status, 'stopped');
    const answeredAt = discord.requests.length;
    // The engine reads the answer before the request line sent after it, and the ticket change runs
    // to its end on that answer before the engine turns to the line.
    await release();
    await engine.request({ action: 'status' });
    const db = new DatabaseSync(engine.databasePath, { readOnly: true });
    t.after(() => db.close());
    const { status } = db.prepare('SELECT status FROM tickets').get();
    assert.equal(status, 'closed', 'Discord took the ticket away from its owner: it is closed');
    assert.deepEqual(discord.requests.slice(answeredAt), [], 'neither the notice nor the answer leaves after the stop');
  },
);

async function answerOf(run) {
  const { type, data } = (await run.callback).body;
  return { type, content: data?.content };
}
