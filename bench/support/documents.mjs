// Documents shared by the benchmarks.

/** A command of 500 blocks mixing the kinds a run handles locally and on the adapter. */
export function document500() {
  const kinds = [
    () => ({ kind: 'message', data: { text: 'Bonjour {username} ({var:total})' } }),
    () => ({ kind: 'setVariable', data: { key: 'nom', value: '{username}' } }),
    () => ({ kind: 'math', data: { left: '{var:total}', calculation: 'add', right: '1', result: 'total' } }),
    () => ({
      kind: 'database',
      data: { key: 'argent', scope: 'member', operation: 'add', value: '2', result: 'solde' },
    }),
    () => ({ kind: 'log', data: { text: 'Étape {var:total}' } }),
  ];
  const nodes = [
    {
      id: 'trigger',
      kind: 'slash',
      position: { x: 0, y: 0 },
      data: { allowedRoles: [], allowedChannels: [], permissions: '0', cooldown: 0, ephemeral: true },
    },
  ];
  const edges = [];
  for (let index = 1; index < 500; index += 1) {
    nodes.push({
      id: `b${index}`,
      position: { x: (index % 100) * 300, y: Math.floor(index / 100) * 120 },
      ...kinds[index % kinds.length](),
    });
    edges.push({ id: `e${index}`, source: nodes[index - 1].id, target: `b${index}`, branch: 'next' });
  }
  return { schemaVersion: 1, name: 'grande', description: 'Commande de 500 blocs', nodes, edges };
}

/** A chain of `setVariable` blocks after a trigger, each setting `key` to `value`; the last block a message. */
function settingChain(name, settings, text) {
  const blocks = [
    ['trigger', 'slash', { allowedRoles: [], allowedChannels: [], permissions: '0', cooldown: 0, ephemeral: true }],
    ...settings.map(([key, value], index) => [`set${index}`, 'setVariable', { key, value }]),
    ['end', 'message', { text }],
  ];
  const nodes = blocks.map(([id, kind, data], index) => ({
    id,
    kind,
    position: { x: (index % 40) * 300, y: Math.floor(index / 40) * 120 },
    data,
  }));
  const edges = nodes
    .slice(1)
    .map((node, index) => ({ id: `e${index}`, source: nodes[index].id, target: node.id, branch: 'next' }));
  return { schemaVersion: 1, name, description: `Commande ${name}`, nodes, edges };
}

/** A variable set to "xy", then 22 blocks that each double it, then a message: its run ends at the bound of a text. */
export function doublingDocument() {
  return settingChain(
    'doubler',
    [['a', 'xy'], ...Array.from({ length: 22 }, () => ['a', '{var:a}{var:a}'])],
    '{var:a}',
  );
}

/** A text of 2000 characters, then `count` variables of 4000 characters each, then a message. */
export function longVariablesDocument(count) {
  const settings = Array.from({ length: count }, (_, index) => [`v${index}`, '{var:t}{var:t}']);
  return settingChain('longues', [['t', 'x'.repeat(2000)], ...settings], 'Fin');
}
