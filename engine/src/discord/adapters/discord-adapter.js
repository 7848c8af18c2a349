// The adapter that carries out a workflow's blocks on Discord, for one run. The walk itself (order,
// bounds, branches) is the shared run semantics; this file only says what each block does.

import {
  applyRoleChange,
  BLOCK_LABELS,
  DISCORD_TEXT_LIMITS,
  fitText,
  holdsCondition,
  isDiscordId,
  referencedVariable,
  renderTemplate,
  runComposition,
  runLocalBlock,
  WorkflowError,
} from '@vorlane/model';
import { setImmediate as nextTurn } from 'node:timers/promises';
import { refuseIfStopped } from '../../runtime/bot-session.js';
import { BotStopped } from '../../runtime/rest-gate.js';
import { PERMISSIONS, holdsPermission } from '../permissions.js';
import { assignableRole } from '../roles.js';
import { buttonRows, colourOf, formModal, selectRow } from './components.js';

const INTERACTIVE_EXCLUDED = 'Les boutons, menus et formulaires interactifs sont exclus des planifications.';
const CHANNEL_RIGHTS_NEEDED = 'Vous devez avoir la permission Gérer les salons pour cette action.';
const UNKNOWN_CHANNEL = 'Salon introuvable sur ce serveur.';
const ANSWER_UNKNOWN = 'Réponse inconnue pour ce bouton.';
const CHANNEL_TYPES = { text: 0, voice: 2, category: 4 };
const STORED_KINDS = new Set(['data', 'database', 'databaseCondition', 'debit']);
/** Blocks that tell Discord nothing: they work on the run's own variables, values and roles. */
const SILENT_KINDS = new Set([
  ...STORED_KINDS,
  'slash',
  'stop',
  'setVariable',
  'compare',
  'math',
  'randomNumber',
  'condition',
  'composition',
  'log',
]);

/**
 * `run`: { engine, guild, member, roles (the member's role ids as the run knows them), channelId,
 * permissions (bit set), replies, context, variables, answers (PendingAnswers), runId, commandName }.
 */
export function discordAdapter(run) {
  const render = (text) => renderTemplate(text, run.context, run.variables);
  const send = (payload) => run.replies.send(payload);
  let current;
  /** A message's text with its variables filled, cut to Discord's limit; nothing at all fails the block. */
  const content = (text) => {
    const rendered = fitText(render(text), DISCORD_TEXT_LIMITS.content);
    if (rendered.trim() === '') throw new WorkflowError(emptyMessage(current));
    return rendered;
  };
  /** The text above a question's components, which may be empty. */
  const question = (text) => fitText(render(text), DISCORD_TEXT_LIMITS.content);

  const adapter = {
    async assertAllowed(node) {
      current = node;
      // A run of a stopped bot goes no further.
      refuseIfStopped();
      // Whatever a block may tell Discord, the writes before it are on disk.
      if (!SILENT_KINDS.has(node.kind)) await run.values.flushed();
    },
    async message(text) {
      await send({ content: content(text) });
    },
    async embed(data) {
      const title = fitText(render(data.title), DISCORD_TEXT_LIMITS.embedTitle);
      const description = fitText(render(data.description), DISCORD_TEXT_LIMITS.embedDescription);
      if (title.trim() === '' && description.trim() === '') throw new WorkflowError(emptyMessage(current));
      await send({ embeds: [embedOf(title, description, data.color)] });
    },
    condition(field, value) {
      return holdsCondition(run, field, value);
    },
    async role(roleId, remove) {
      const role = assignableRole(run.guild, roleId);
      if (remove) await run.member.roles.remove(role, `/${run.commandName}`);
      else await run.member.roles.add(role, `/${run.commandName}`);
      // discord.js leaves its cached member as it was: the run keeps its own role set.
      applyRoleChange(run.roles, roleId, remove);
    },
    async composition(node, runInner) {
      await runComposition(node.data, run.variables, render, runInner);
    },
    async action(node) {
      if (STORED_KINDS.has(node.kind)) {
        const stored = await run.values.step(node, (store) =>
          runLocalBlock(node, { variables: run.variables, render, store }),
        );
        // After each write the engine's thread goes back to everything else that waits for it (the
        // program's requests, other members' commands): a run of storage blocks holds it for one
        // block at a time.
        await nextTurn();
        return stored?.branch;
      }
      // The other local blocks never reach a store.
      const local = runLocalBlock(node, { variables: run.variables, render, store: /** @type {never} */ (undefined) });
      if (local) return local.branch;
      const handler = blockHandlers[node.kind];
      if (!handler) throw new WorkflowError('Adaptateur manquant pour ce bloc.');
      return handler(node.data, node);
    },
  };

  const blockHandlers = {
    async sendChannel(data) {
      const channel = await channelOf(run, data.channelId);
      if (!channel.isTextBased?.()) throw new WorkflowError('Ce salon ne reçoit pas de messages.');
      await channel.send({ content: content(data.text), allowedMentions: { parse: [] } });
    },
    async directMessage(data) {
      await run.member.send({ content: content(data.text), allowedMentions: { parse: [] } });
    },
    async randomMessage(data) {
      const text = data.texts[Math.floor(Math.random() * data.texts.length)];
      await send({ content: content(text) });
    },
    log(data) {
      run.engine.log.info(`/${run.commandName} : ${render(data.text)}`);
    },
    async createChannel(data) {
      requireChannelRights(run);
      const parent = data.parentId ? (await channelOf(run, data.parentId)).id : undefined;
      const channel = await run.guild.channels.create({
        name: data.name,
        type: CHANNEL_TYPES[data.type],
        parent,
        reason: `/${run.commandName}`,
      });
      run.variables.channel_id = channel.id;
    },
    async renameChannel(data) {
      requireChannelRights(run);
      const channel = await channelOf(run, data.channelId);
      await channel.setName(data.name, `/${run.commandName}`);
    },
    async deleteChannel(data) {
      requireChannelRights(run);
      const channel = await channelOf(run, data.channelId);
      await channel.delete(`/${run.commandName}`);
    },
    async ticketOpen(data) {
      const ticket = await run.engine.discord.tickets.open(run.guild, run.member);
      run.variables[data.result] = ticket.channelId;
    },
    async ticketClose(data) {
      const channel = await channelOf(run, data.channelId);
      await run.engine.discord.tickets.closeByChannel(run.guild, channel.id, run.member);
    },
    async menu(data) {
      const customId = answerId(run);
      const answer = await ask(run, customId, {
        content: question(data.text),
        components: [selectRow(customId, data.options)],
      });
      const value = answer.values?.[0];
      await answer.update({ components: [] });
      run.variables.selection = value;
      return `choice:${value}`;
    },
    async button(data) {
      const customId = answerId(run);
      const choices = data.buttons ?? [{ label: data.label, value: 'continue', style: 'primary' }];
      const buttons = choices.map((choice, index) => ({
        customId: `${customId}:${index}`,
        label: choice.label,
        style: choice.style,
      }));
      const answer = await ask(run, customId, { content: question(data.text), components: buttonRows(buttons) });
      await answer.update({ components: [] });
      if (!data.buttons) return undefined;
      const value = choices[Number(answer.customId.slice(customId.length + 1))]?.value;
      if (value === undefined) throw new WorkflowError(ANSWER_UNKNOWN);
      run.variables.selection = value;
      return `choice:${value}`;
    },
    async form(data) {
      const customId = answerId(run);
      const formId = `${customId}:form`;
      const modal = formModal(formId, data);
      // The button opens the form each time it is pressed, a form closed unanswered included, for as
      // long as the run waits for the answers.
      const submitted = waitForAnswer(run, formId);
      const failedToOpen = new Promise((_resolve, reject) => {
        run.answers.onEach(customId, run.member.id, (press) => press.showModal(modal).catch(reject));
      });
      let answer;
      try {
        await send({
          content: data.title,
          components: buttonRows([{ customId, label: data.buttonLabel, style: 'primary' }]),
        });
        answer = await Promise.race([submitted, failedToOpen]);
      } finally {
        run.answers.forget(customId);
        run.answers.forget(formId);
      }
      for (const field of data.fields) run.variables[field.key] = answer.fields.getTextInputValue(field.key) ?? '';
      await answer.deferUpdate();
      return undefined;
    },
  };

  return adapter;
}

/** An embed without an empty title or description, which Discord refuses. */
function embedOf(title, description, color) {
  const embed = { color: colourOf(color) };
  if (title.trim() !== '') embed.title = title;
  if (description.trim() !== '') embed.description = description;
  return embed;
}

function emptyMessage(node) {
  const label = BLOCK_LABELS[node?.kind] ?? 'Message';
  return `Le bloc « ${label} » (${node?.id ?? '?'}) ne donne qu’un message vide une fois ses variables remplies.`;
}

/**
 * The component id of a run's next question: the run's id and the question's number, never the
 * block's id or a choice's value, so that every id stays within Discord's 100 characters.
 */
function answerId(run) {
  if (!run.replies.interactive) throw new WorkflowError(INTERACTIVE_EXCLUDED);
  run.questions = (run.questions ?? 0) + 1;
  return `vorlane:run:${run.runId}:${run.questions.toString(36)}`;
}

/** Sends a question and waits for the member's answer; the wait starts before the question leaves. */
async function ask(run, customId, payload) {
  const answer = waitForAnswer(run, customId);
  try {
    await run.replies.send(payload);
  } catch (error) {
    run.answers.forget(customId);
    throw error;
  }
  return answer;
}

function waitForAnswer(run, customId) {
  return run.answers.wait(customId, run.member.id, run.answerTimeoutMs);
}

/** A channel that Discord does not give is none; a lookup that the bot's stop ended ends the run. */
function unlessStopped(error) {
  if (error instanceof BotStopped) throw error;
  return null;
}

function requireChannelRights(run) {
  if (!holdsPermission(run.permissions, PERMISSIONS.ManageChannels)) throw new WorkflowError(CHANNEL_RIGHTS_NEEDED);
}

/**
 * A channel reference: a Discord id, or `{var:name}` naming the variable that holds one. A variable
 * may come from a member's answer, so the channel it names must be one that the member can see.
 */
async function channelOf(run, reference) {
  const variable = referencedVariable(reference);
  const id = variable === null ? reference : (run.variables[variable] ?? '');
  if (!isDiscordId(id)) throw new WorkflowError(UNKNOWN_CHANNEL);
  const channel = run.guild.channels.cache.get(id) ?? (await run.guild.channels.fetch(id).catch(unlessStopped));
  if (!channel) throw new WorkflowError(UNKNOWN_CHANNEL);
  if (variable !== null && !holdsPermission(run.member.permissionsIn(channel).bitfield, PERMISSIONS.ViewChannel)) {
    throw new WorkflowError(UNKNOWN_CHANNEL);
  }
  return channel;
}
