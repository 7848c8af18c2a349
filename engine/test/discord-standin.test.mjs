// The Discord stand-in refuses what Discord refuses, with Discord's codes and bodies: every other
// engine test relies on it to catch requests that the real Discord would not take.

import assert from 'node:assert/strict';
import { once } from 'node:events';
import { test } from 'node:test';
import { WebSocket } from 'ws';
import { DiscordGuild, GENERAL, GUILD_ID, ADMIN_ROLE, MEMBER_ROLE, CATEGORY } from './support/discord-guild.mjs';
import { manyGuilds, shardOf } from './support/discord-standin.mjs';

async function standIn(t) {
  const discord = await new DiscordGuild().listen();
  t.after(() => discord.close());
  const call = async (method, path, body) => {
    const response = await fetch(`${discord.apiUrl}/v10${path}`, {
      method,
      headers: { authorization: `Bot ${discord.token}`, 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const text = await response.text();
    return { status: response.status, body: text ? JSON.parse(text) : null, headers: response.headers };
  };
  return { discord, call };
}

const long = (n) => 'x'.repeat(n);
const button = (custom_id, label = 'OK') => ({ type: 2, style: 1, custom_id, label });

test('message bodies are judged by Discord’s schemas and limits, the refused field named', async (t) => {
  const { call } = await standIn(t);
  const post = (body) => call('POST', `/channels/${GENERAL}/messages`, body);
  const cases = [
    [{ content: long(2001) }, 50035, ['content']],
    [{ content: '' }, 50006, null],
    [{ embeds: [{ title: long(257) }] }, 50035, ['embeds', '0', 'title']],
    [{ embeds: [{ description: long(4097) }] }, 50035, ['embeds', '0', 'description']],
    [{ embeds: [{ description: long(4000) }, { description: long(2001) }] }, 50035, ['embeds']],
    [
      { components: [{ type: 1, components: [button(long(101))] }] },
      50035,
      ['components', '0', 'components', '0', 'custom_id'],
    ],
    [
      { components: [{ type: 1, components: [button('a', long(81))] }] },
      50035,
      ['components', '0', 'components', '0', 'label'],
    ],
    [
      { components: [{ type: 1, components: Array.from({ length: 6 }, (_, i) => button(`b${i}`)) }] },
      50035,
      ['components', '0', 'components'],
    ],
    [
      { components: [{ type: 1, components: [button('same'), button('same')] }] },
      50035,
      ['components', '0', 'components', '1', 'custom_id'],
    ],
  ];
  for (const [body, code, field] of cases) {
    const answer = await post(body);
    assert.equal(answer.body?.code, code, JSON.stringify(body).slice(0, 80));
    if (field)
      assert.ok(field.reduce((node, key) => node?.[key], answer.body.errors)?._errors, `${field.join('.')} named`);
  }
  assert.equal((await post({ content: long(2000) })).status, 200);
  const sent = await post({ content: 'ok' });
  assert.match(sent.headers.get('x-ratelimit-bucket'), /^[0-9a-f]{16}$/);
});

test('commands follow Discord’s name rule, description, options order and uniqueness, and the count per server', async (t) => {
  const { discord, call } = await standIn(t);
  const path = `/applications/${discord.applicationId}/guilds/${GUILD_ID}/commands`;
  const option = (name, required) => ({ type: 3, name, description: 'Texte', required });
  const cases = [
    [{ name: 'Majuscule', description: 'd' }, ['name']],
    [{ name: 'deux mots', description: 'd' }, ['name']],
    [{ name: 'vide', description: '' }, ['description']],
    [{ name: 'longue', description: long(101) }, ['description']],
    [{ name: 'ordre', description: 'd', options: [option('a', false), option('b', true)] }, ['options', '1']],
    [{ name: 'double', description: 'd', options: [option('a', true), option('a', true)] }, ['options', '1', 'name']],
    [
      { name: 'trop', description: 'd', options: Array.from({ length: 26 }, (_, i) => option(`o${i}`, false)) },
      ['options'],
    ],
  ];
  for (const [body, field] of cases) {
    const answer = await call('POST', path, body);
    assert.equal(answer.body.code, 50035, body.name);
    assert.ok(
      field.reduce((node, key) => node?.[key], answer.body.errors)?._errors,
      `${body.name}: ${field.join('.')} named`,
    );
  }
  for (let i = 0; i < 100; i += 1)
    assert.equal((await call('POST', path, { name: `c${i}`, description: 'd' })).status, 201);
  assert.equal((await call('POST', path, { name: 'c100', description: 'd' })).body.code, 30032);
  assert.equal(
    (await call('POST', path, { name: 'c5', description: 'remplacée' })).status,
    201,
    'a command of the same name is replaced',
  );
});

test('an interaction takes one first answer within three seconds; its follow-ups and edits land in its channel', async (t) => {
  const { discord } = await standIn(t);
  const webhook = (token, suffix = '') => `${discord.apiUrl}/v10/webhooks/${discord.applicationId}/${token}${suffix}`;
  const send = (url, method, body) =>
    fetch(url, { method, headers: { 'content-type': 'application/json' }, body: JSON.stringify(body) }).then(
      async (r) => ({ status: r.status, body: r.status === 204 ? null : await r.json() }),
    );
  const callbackOf = (run) => `${discord.apiUrl}/v10/interactions/${run.id}/${run.token}/callback`;

  const run = discord.slash('bonjour', { channelId: GENERAL });
  assert.equal((await send(callbackOf(run), 'POST', { type: 5, data: { flags: 64 } })).status, 204);
  assert.equal((await send(callbackOf(run), 'POST', { type: 4, data: { content: 'encore' } })).body.code, 40060);
  const edited = await send(webhook(run.token, '/messages/@original'), 'PATCH', { content: 'Réponse' });
  assert.deepEqual([edited.body.content, edited.body.flags, edited.body.channel_id], ['Réponse', 64, GENERAL]);
  const followUp = await send(webhook(run.token), 'POST', { content: 'Suite' });
  assert.equal(followUp.body.channel_id, GENERAL);
  assert.equal(
    (await send(webhook(run.token, '/messages/@original'), 'PATCH', { content: long(2001) })).body.code,
    50035,
  );

  const late = discord.slash('bonjour');
  discord.interactions.get(late.token).sentAt -= 3001;
  assert.equal((await send(callbackOf(late), 'POST', { type: 5 })).body.code, 10062);

  const panel = discord.storeMessage(GENERAL, {
    content: 'Choisir',
    components: [{ type: 1, components: [button('choix')] }],
  });
  const click = discord.click('choix');
  assert.equal((await send(callbackOf(click), 'POST', { type: 7, data: { components: [] } })).status, 204);
  assert.deepEqual(
    [panel.content, panel.components],
    ['Choisir', []],
    'an update changes the message the button sits on',
  );
  const form = discord.click('choix');
  const inputs = Array.from({ length: 6 }, (_, i) => ({
    type: 1,
    components: [{ type: 4, custom_id: `f${i}`, label: 'Champ', style: 1 }],
  }));
  assert.equal(
    (
      await send(callbackOf(form), 'POST', {
        type: 9,
        data: { custom_id: 'm', title: 'Formulaire', components: inputs },
      })
    ).body.code,
    50035,
  );
});

test('permissions and hierarchy: roles, members, channels and bulk delete are refused as Discord refuses them', async (t) => {
  const { discord, call } = await standIn(t);
  const target = '400000000000000060';
  discord.knownMembers.set(target, { username: 'cible', roles: [] });
  discord.knownMembers.set('400000000000000061', { username: 'admin', roles: [ADMIN_ROLE] });
  const member = (id) => `/guilds/${GUILD_ID}/members/${id}`;
  assert.equal((await call('PUT', `${member(target)}/roles/${MEMBER_ROLE}`)).status, 204);
  assert.equal((await call('PUT', `${member(target)}/roles/${ADMIN_ROLE}`)).body.code, 50013, 'a role above the bot');
  assert.equal((await call('DELETE', member('400000000000000061'))).body.code, 50013, 'a member above the bot');
  assert.equal((await call('DELETE', member(discord.guild.owner_id))).body.code, 50013, 'the owner');
  assert.equal((await call('DELETE', member(target))).status, 204);

  const made = await call('POST', `/guilds/${GUILD_ID}/channels`, {
    name: 'Mon Salon !',
    type: 0,
    parent_id: CATEGORY,
  });
  assert.equal(made.body.name, 'mon-salon');
  assert.deepEqual(
    Object.keys((await call('POST', `/guilds/${GUILD_ID}/channels`, { name: 'x', parent_id: GENERAL })).body.errors),
    ['parent_id'],
  );

  discord.closedDirectMessages.add(target);
  const dm = await call('POST', '/users/@me/channels', { recipient_id: target });
  assert.equal((await call('POST', `/channels/${dm.body.id}/messages`, { content: 'Bonjour' })).body.code, 50007);

  const old = discord.postedBefore(GENERAL, 'vieux', { ageMs: 15 * 24 * 3600_000 });
  const fresh = discord.postedBefore(GENERAL, 'récent');
  const bulk = (ids) => call('POST', `/channels/${GENERAL}/messages/bulk-delete`, { messages: ids });
  assert.equal((await bulk([fresh.id])).body.code, 50035);
  assert.equal((await bulk([fresh.id, old.id])).body.code, 50034);

  discord.guild.roles.find((r) => r.managed).permissions = '0';
  assert.equal((await call('PUT', `${member(target)}/roles/${MEMBER_ROLE}`)).body.code, 50013, 'without Manage Roles');
  assert.equal(
    (await call('POST', `/guilds/${GUILD_ID}/channels`, { name: 'x' })).body.code,
    50013,
    'without Manage Channels',
  );
});

/** One gateway session: HELLO, then an IDENTIFY with `shard`; answers its READY or the close code. */
async function identify(discord, shard) {
  const ws = new WebSocket(discord.gatewayUrl);
  const payloads = [];
  ws.on('message', (data) => payloads.push(JSON.parse(String(data))));
  await once(ws, 'open');
  ws.send(JSON.stringify({ op: 2, d: { token: discord.token, intents: 1, properties: {}, shard } }));
  const outcome = await new Promise((resolve) => {
    ws.on('close', (code) => resolve({ code }));
    ws.on('message', () => {
      const ready = payloads.find((p) => p.t === 'READY');
      if (ready && payloads.filter((p) => p.t === 'GUILD_CREATE').length === ready.d.guilds.length) resolve({ ready });
    });
  });
  ws.terminate();
  return outcome;
}

test('the gateway splits the servers by shard and refuses a session of 2,500 servers or more', async (t) => {
  const { discord } = await standIn(t);
  discord.guilds = manyGuilds(2500, { botUserId: discord.botUser.id });
  discord.recommendedShards = 2;
  const gateway = await (
    await fetch(`${discord.apiUrl}/v10/gateway/bot`, { headers: { authorization: `Bot ${discord.token}` } })
  ).json();
  assert.equal(gateway.shards, 2);

  assert.deepEqual(await identify(discord, [0, 1]), { code: 4011 }, 'sharding required');
  assert.deepEqual(await identify(discord, [2, 2]), { code: 4010 }, 'a shard id beyond the count');
  const seen = [];
  for (const id of [0, 1]) {
    const { ready } = await identify(discord, [id, 2]);
    assert.deepEqual(ready.d.shard, [id, 2]);
    assert.ok(ready.d.guilds.length > 1000, `shard ${id} carries its half`);
    for (const guild of ready.d.guilds) assert.equal(shardOf(guild.id, 2), id);
    seen.push(...ready.d.guilds.map((g) => g.id));
  }
  assert.equal(new Set(seen).size, 2500, 'every server on one shard');
});

/** Identifies, takes the first server, then cuts the connection: the session and the last sequence seen. */
async function sessionCutOff(discord) {
  const ws = new WebSocket(discord.gatewayUrl);
  const received = [];
  ws.on('message', (data) => received.push(JSON.parse(String(data))));
  await once(ws, 'open');
  ws.send(JSON.stringify({ op: 2, d: { token: discord.token, intents: 1, properties: {}, shard: [0, 1] } }));
  while (!received.some((p) => p.t === 'GUILD_CREATE')) await once(ws, 'message');
  ws.terminate();
  await once(ws, 'close');
  return {
    sessionId: received.find((p) => p.t === 'READY').d.session_id,
    lastSeen: Math.max(...received.map((p) => p.s ?? 0)),
  };
}

/** Resumes the session on a new connection: what the gateway sends, up to RESUMED or an invalid session. */
async function resumeFrom(discord, sessionId, seq) {
  const ws = new WebSocket(discord.gatewayUrl);
  const received = [];
  ws.on('message', (data) => received.push(JSON.parse(String(data))));
  await once(ws, 'open');
  ws.send(JSON.stringify({ op: 6, d: { token: discord.token, session_id: sessionId, seq } }));
  while (!received.some((p) => p.op === 9 || p.t === 'RESUMED')) await once(ws, 'message');
  ws.terminate();
  return received;
}

test('a resumed session gets the events dispatched since the last one it saw, then RESUMED', async (t) => {
  const { discord } = await standIn(t);
  const { sessionId, lastSeen } = await sessionCutOff(discord);

  // Between the two connections, as when the bot reconnects after a missed heartbeat acknowledgement.
  discord.dispatch('INTERACTION_CREATE', { id: '1', type: 2, guild_id: GUILD_ID, token: 'missed' });

  const replayed = await resumeFrom(discord, sessionId, lastSeen);
  assert.deepEqual(
    replayed.filter((p) => p.op === 0).map((p) => [p.t, p.s, p.d.token]),
    [
      ['INTERACTION_CREATE', lastSeen + 1, 'missed'],
      ['RESUMED', lastSeen + 2, undefined],
    ],
  );
});

test('a session resumed from further back than the dispatches kept is invalidated, not resumed with gaps', async (t) => {
  const { discord } = await standIn(t);
  const { sessionId, lastSeen } = await sessionCutOff(discord);

  // More events than a resume can replay go by while the bot is away.
  for (let i = 0; i < 1001; i += 1) discord.dispatch('GUILD_UPDATE', { id: GUILD_ID, name: `Serveur ${i}` });

  const noHello = (payloads) => payloads.filter((p) => p.op !== 10);
  assert.deepEqual(noHello(await resumeFrom(discord, sessionId, lastSeen)), [{ op: 9, d: false }]);
  assert.deepEqual(
    noHello(await resumeFrom(discord, sessionId, lastSeen + 1001)),
    [{ op: 9, d: false }],
    'the session is gone',
  );
});
