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
